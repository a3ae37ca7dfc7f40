// Print settings through the print and page setup dialogs (answered by a
// script offscreen), printing an editor with them to PDF, and the document
// viewer.
#include <QFile>
#include <QRegularExpression>

#include "dialogs/qzumn.h"
#include "dialogs/qzupr.h"
#include "fixture.h"
#include "toolkit/editor.h"
#include "toolkit/print.h"
#include "ui/qzupw.h"

using namespace uitest;
using toolkit::PrintDialogKind;
using toolkit::Status;

namespace {

// Pages of a PDF file Qt wrote (0 when there is none).
int pdfPages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray all = f.readAll();
  return static_cast<int>(QString::fromLatin1(all).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

struct Printing : Ide {
  QTemporaryDir out;
  std::vector<PrintDialogKind> asked;
  Status answer = Status::Ok;
  bool landscape = false;
  QString pdf;

  void SetUp() override {
    Ide::SetUp();
    ASSERT_TRUE(out.isValid());
    pdf = out.filePath("unit.pdf");
    // The user's answer: a confirmed print dialog prints into the PDF file,
    // a confirmed page setup turns the page.
    toolkit::setPrintScript(*session, [this](PrintDialogKind k, toolkit::PrintSettings& s) {
      asked.push_back(k);
      if (answer != Status::Ok) return answer;
      if (k == PrintDialogKind::Print) s.setOutputFile(pdf.toStdString());
      else s.setLandscape(landscape);
      return answer;
    });
  }
};

TEST_F(Printing, ConfirmedDialogsKeepTheirSettingsAndCancelledOnesChangeNothing) {
  answer = Status::Cancelled;
  EXPECT_EQ(dialogs::dispatch(*ui, 0x800C), 0);
  EXPECT_FALSE(ui->printSettings);  // a cancelled first dialog stores nothing
  answer = Status::Ok;
  EXPECT_EQ(dialogs::dispatch(*ui, 0x800C), 0);
  ASSERT_TRUE(ui->printSettings);
  const toolkit::PrintSettings* kept = ui->printSettings.get();
  EXPECT_EQ(kept->outputFile(), pdf.toStdString());
  landscape = true;
  EXPECT_EQ(dialogs::dispatch(*ui, 0x800D), 0);
  EXPECT_EQ(ui->printSettings.get(), kept);  // the same object, changed
  EXPECT_TRUE(kept->landscape());
  answer = Status::Cancelled;
  landscape = false;
  EXPECT_EQ(dialogs::dispatch(*ui, 0x800D), 0);
  EXPECT_EQ(ui->printSettings.get(), kept);
  EXPECT_TRUE(kept->landscape());
  EXPECT_EQ(asked, (std::vector<PrintDialogKind>{PrintDialogKind::Print, PrintDialogKind::Print,
                                                  PrintDialogKind::PageSetup, PrintDialogKind::PageSetup}));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Printing, AnEditorPrintsWithTheChosenSettings) {
  ui::ProgramUnitEditor editor(*ui);
  ASSERT_TRUE(editor.loaded());
  const toolkit::Control view = editor.editorView();
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Text;
  for (int i = 1; i <= 150; ++i) a.text += "x" + std::to_string(i) + " := " + std::to_string(i) + ";\n";
  const Status set = toolkit::editor::set(*session, view, a);
  ASSERT_TRUE(set == Status::Ok || set == Status::FollowUp);
  ASSERT_EQ(dialogs::dispatch(*ui, 0x800C), 0);
  ASSERT_EQ(dialogs::printEditor(*ui, view), 0) << ui->errorAlertText();
  const int portrait = pdfPages(pdf);
  EXPECT_GT(portrait, 1);
  // Turned by the page setup: fewer lines a page, more pages.
  landscape = true;
  ASSERT_EQ(dialogs::dispatch(*ui, 0x800D), 0);
  QFile::remove(pdf);
  ASSERT_EQ(dialogs::printEditor(*ui, view), 0);
  EXPECT_GT(pdfPages(pdf), portrait);
  // A short text is one page.
  a.text = "BEGIN\n  NULL;\nEND;\n";
  toolkit::editor::set(*session, view, a);
  QFile::remove(pdf);
  ASSERT_EQ(dialogs::printEditor(*ui, view), 0);
  EXPECT_EQ(pdfPages(pdf), 1);
}

TEST_F(Printing, TheEditorsPrintCommandPrintsTheActiveEditor) {
  ASSERT_EQ(dialogs::dispatch(*ui, 0x800C), 0);
  // No source editor active: nothing to print, and no error.
  ui->currentSourceView = {};
  EXPECT_EQ(dialogs::dispatch(*ui, 0x800E), 0);
  EXPECT_FALSE(QFile::exists(pdf));
  ui::ProgramUnitEditor editor(*ui);
  ASSERT_TRUE(editor.loaded());
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Text;
  a.text = "BEGIN\n  NULL;\nEND;\n";
  toolkit::editor::set(*session, editor.editorView(), a);
  // The command as the editor's menu sends it.
  ui->currentSourceView = editor.editorView();
  toolkit::Event e;
  e.code = toolkit::EventCode::MenuCommand;
  e.window = editor.window();
  e.word2 = 0x800E;
  ASSERT_EQ(session->send(e), Status::Ok);
  EXPECT_EQ(pdfPages(pdf), 1);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Printing, TheDocumentViewerIsMadeOnceAndRemadeWhenGone) {
  EXPECT_EQ(dialogs::dispatch(*ui, 0x6046), 0) << ui->errorAlertText();
  const toolkit::Window first = ui->documentViewer;
  ASSERT_TRUE(first);
  EXPECT_TRUE(session->isShown(first));
  session->hide(first);
  EXPECT_EQ(dialogs::dispatch(*ui, 0x6046), 0);
  EXPECT_EQ(ui->documentViewer, first);
  EXPECT_TRUE(session->isShown(first));
  EXPECT_TRUE(session->widget(first)->grab().save(QString::fromStdString(std::string(QZ_SHOTS) + "/qzuqt.png")));
  session->destroy(first);
  EXPECT_EQ(dialogs::dispatch(*ui, 0x6046), 0);
  EXPECT_NE(ui->documentViewer, first);
  EXPECT_TRUE(session->isShown(ui->documentViewer));
}

}  // namespace
