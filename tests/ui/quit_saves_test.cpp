// Quitting with work the quit must first save or apply, every question
// answered through its own alert: a library never saved goes through Save
// Library As (Cancel there stays, saying nothing; a save goes on to the
// final question), and an apply the session refuses says why.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <functional>

#include "alerts.h"
#include "windows_fixture.h"
#include "dialogs/qzuad.h"
#include "ui/qzupw.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

struct QuitSaves : Windows {
  void SetUp() override {
    Windows::SetUp();
    ui->confirmHook = nullptr;  // the real alerts, answered by the script
  }
  std::string since(std::size_t from) { return pane().substr(from); }
  // Save Library As, once up while the quit waits for it: Cancel, or the
  // path typed into its name with Files chosen, then OK.
  void driveSaveAs(const std::string& path, int tries = 400) {
    QTimer::singleShot(5, [this, path, tries] {
      auto* d = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
      if (!d || !d->isOpen()) {
        if (tries > 0) driveSaveAs(path, tries - 1);
        else ADD_FAILURE() << "no Save Library As";
        return;
      }
      seenSaveAs = d->saving();
      if (path.empty()) {
        QTest::mouseClick(session->widget(d->control(d->kCancel)), Qt::LeftButton);
        return;
      }
      auto* field = qobject_cast<QLineEdit*>(session->widget(d->control(d->kName)));
      field->clear();
      QTest::keyClicks(field, QString::fromStdString(path));
      if (auto* files = qobject_cast<QCheckBox*>(session->widget(d->control(d->kFiles))); files && !files->isChecked())
        QTest::mouseClick(files, Qt::LeftButton);
      QTest::mouseClick(session->widget(d->control(d->kOk)), Qt::LeftButton);
    });
  }
  bool seenSaveAs = false;
};

TEST_F(QuitSaves, ANeverSavedLibraryIsSavedWhereAskedAndTheQuitGoesOn) {
  type({".create lib \"\" namespace /", "PROCEDURE greet IS BEGIN NULL; END;"});
  qz::qzpns* root = host->cx->rootNamespace;
  ASSERT_TRUE(root && root->open.count() == 1) << pane();
  qz::qzpol* lib = root->open.at(0);
  AlertScript script;

  // Yes, then Cancel in Save Library As: the quit stops, nothing said.
  script.answers = {1};
  driveSaveAs("");
  std::size_t at = pane().size();
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(seenSaveAs);
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("has changes that are not saved"), std::string::npos) << script.texts[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_EQ(since(at).find("Saving library"), std::string::npos) << since(at);
  EXPECT_TRUE(lib->modified() && !lib->storage);

  // Yes, a file named in Save Library As: saved there, then the final
  // question; No there keeps the session with the library saved.
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/mylib";
  seenSaveAs = false;
  script.answers = {1, 2};
  driveSaveAs(file);
  at = pane().size();
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(seenSaveAs);
  ASSERT_EQ(script.texts.size(), 3u) << since(at);
  EXPECT_NE(script.texts[2].find("in no library: 1."), std::string::npos) << script.texts[2];
  EXPECT_TRUE(QFile::exists(QString::fromStdString(file + ".hvl"))) << since(at);
  EXPECT_NE(since(at).find("is now saved as"), std::string::npos) << since(at);
  EXPECT_FALSE(ui->quitting);
  ASSERT_EQ(root->open.count(), 1u);
  EXPECT_FALSE(root->open.at(0)->modified());

  // Nothing left to save: the final question alone, Yes ends it.
  script.answers = {1};
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(script.texts.size(), 4u);
  EXPECT_TRUE(ui->quitting);
}

// The unit is stopped in a run: Yes to apply its edits at quit is refused
// with the session's reason, and the quit stops; after .reset the same
// answers apply and quit.
TEST_F(QuitSaves, AnApplyRefusedAtQuitSaysWhy) {
  type({"PROCEDURE hi2 IS", "n NUMBER := 0;", "BEGIN", "n := 1;", "n := 2;", "END;"});
  qz::qzppu* hi2 = qz::qzppufind(ui->env(), *host->cx, "HI2", qz::kQzppuAnyKind);
  ASSERT_TRUE(hi2) << pane();
  nav::Navigator& n = *main->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  click(n, child(n, units, "HI2"));
  QTest::mouseClick(button(main->window(), "Open"), Qt::LeftButton);
  ASSERT_TRUE(n.currentEditor()) << ui->errorAlertText();
  ui::ProgramUnitEditor& ed = *n.currentEditor();
  ed.applyWithoutAsking = false;
  type({".break procedure hi2 line 4", "BEGIN hi2; END;"});
  ASSERT_NE(pane().find("reached in HI2 at line 4."), std::string::npos) << pane();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(ed.editorView()));
  text->setFocus();
  text->setCursorPosition(5, 4);
  QTest::keyClicks(text, " -- x");
  ASSERT_EQ(ed.modifiedStatus(), "Modified");

  AlertScript script;
  script.answers = {1};
  const std::size_t at = pane().size();
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("The program unit HI2 has changes that are not applied."), std::string::npos)
      << script.texts[0];
  // Said where the quit was typed, as the prompt says its errors.
  EXPECT_NE(since(at).find("QZPPU-7: Program unit HI2 is in use by a running program."), std::string::npos)
      << since(at);
  EXPECT_FALSE(ui->quitting);
  EXPECT_EQ(ed.modifiedStatus(), "Modified");

  type({".reset"});
  script.answers = {1, 1};
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(script.texts.size(), 3u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_NE(hi2->source.value_or("").find("-- x"), std::string::npos);
}

}  // namespace
