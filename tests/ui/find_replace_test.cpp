// Find and replace in multibyte text: matches found and replaced by
// characters, Replace All as one undo step; the find-and-replace window
// driven by key and button clicks, its questions answered by a script.
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "alerts.h"
#include "common/env.h"
#include "dialogs/qzumn.h"
#include "fixture.h"
#include "toolkit/editor.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "ui/qzusr.h"
#include "ui/qzusrwin.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

using namespace uitest;
namespace ed = toolkit::editor;

namespace {

TEST(ReplaceAllIn, ChangesExactlyTheMatchedRanges) {
  common::Env env;
  struct { const char* text; ui::SearchOptions o; const char* with; const char* out; std::size_t n; } cases[] = {
      {"Grüße, grüße! GRÜSSE", {"grüße", false, false}, "x", "x, x! GRÜSSE", 2},
      {"äöü äöü", {"öü", false, true}, "OU", "äOU äOU", 2},
      {"ÄÖÜ äöü", {"äöü", false, false}, "-", "- -", 2},
      {"a1é22ü333", {"[0-9]+", true, true}, "#", "a#é#ü#", 3},
      {"日本語の日本", {"日本", false, true}, "にほん", "にほん語のにほん", 2},
      {"no match", {"zz", false, false}, "y", "no match", 0},
      {"aaaa", {"aa", false, true}, "b", "bb", 2},              // literal matches do not overlap
      {"ab ab", {"ab", false, true}, "xaby", "xaby xaby", 2},  // a replacement is never searched again
  };
  for (auto& c : cases) {
    std::size_t n = 0;
    auto out = ui::replaceAllIn(env, c.text, c.o, c.with, n);
    ASSERT_TRUE(out) << c.text;
    EXPECT_EQ(*out, c.out) << c.text;
    EXPECT_EQ(n, c.n) << c.text;
  }
  std::size_t n = 0;
  EXPECT_FALSE(ui::replaceAllIn(env, "x", {"(", true, false}, "y", n));
  EXPECT_FALSE(ui::replaceAllIn(env, "x", {"", false, false}, "y", n));
}

struct InEditor : Ide {
  std::unique_ptr<ui::ProgramUnitEditor> pw;
  QsciScintilla* text = nullptr;
  void SetUp() override {
    Ide::SetUp();
    pw = std::make_unique<ui::ProgramUnitEditor>(*ui);
    text = qobject_cast<QsciScintilla*>(session->widget(pw->editorView()));
    ASSERT_TRUE(text);
    text->setReadOnly(false);
    text->setText("-- Grüße\nx := 'Grüße';\ny := 'grüße';\n");
  }
  void TearDown() override {
    pw.reset();
    Ide::TearDown();
  }
  ed::Attributes selection() {
    ed::Attributes a;
    a.mask = ed::Selection;
    ed::get(*session, pw->editorView(), a);
    return a;
  }
};

TEST_F(InEditor, FindSelectsByCharactersAndReplaceAllIsOneUndo) {
  ui::SearchOptions o{"grüße", false, false};
  text->setCursorPosition(0, 0);
  ASSERT_TRUE(ui::findNext(*ui, pw->editorView(), o));
  EXPECT_EQ(selection().selectionStart, (ed::Position{1, 3}));
  EXPECT_EQ(selection().selectionEnd, (ed::Position{1, 8}));
  ASSERT_TRUE(ui::findNext(*ui, pw->editorView(), o));
  EXPECT_EQ(selection().selectionStart, (ed::Position{2, 6}));
  // Replace: the selected match goes, the next one is selected.
  ASSERT_TRUE(ui::replaceNext(*ui, pw->editorView(), o, "Hallo"));
  EXPECT_EQ(text->text(1).toStdString(), "x := 'Hallo';\n");
  EXPECT_EQ(selection().selectionStart, (ed::Position{3, 6}));

  EXPECT_EQ(ui::replaceAll(*ui, pw->editorView(), o, "¡ß!"), std::optional<std::size_t>(2));
  EXPECT_EQ(text->text().toStdString(), "-- ¡ß!\nx := 'Hallo';\ny := '¡ß!';\n");
  ed::undo(*session, pw->editorView());
  EXPECT_EQ(text->text().toStdString(), "-- Grüße\nx := 'Hallo';\ny := 'grüße';\n");
}

struct FindWindow : InEditor {
  ui::FindReplaceWindow* w = nullptr;
  AlertScript script;
  void SetUp() override {
    InEditor::SetUp();
    ui->currentSourceView = pw->editorView();  // as the editor's activation does
    ASSERT_EQ(dialogs::dispatch(*ui, 0x6052), 0);
    w = ui::FindReplaceWindow::find(*ui);
    ASSERT_TRUE(w && w->isOpen());
  }
  template <class T>
  T* widget(int index) {
    return qobject_cast<T*>(session->widget(w->control(index)));
  }
  void typePattern(const QString& text, int field = ui::FindReplaceWindow::kPattern) {
    auto* f = widget<QLineEdit>(field);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Delete);
    // Key by key; a character no key stands for comes as the text of a key.
    for (QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClick(f, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, f, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, f, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  void press(int button) { QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton); }
  void caretAt(int line, int index) { text->setCursorPosition(line, index); }
  std::pair<ed::Position, ed::Position> selected() {
    auto a = selection();
    return {a.selectionStart, a.selectionEnd};
  }
};

using P = ed::Position;
using R = std::pair<P, P>;

TEST_F(FindWindow, FindGoesOnAndWrapsOnlyWhenAsked) {
  using W = ui::FindReplaceWindow;
  EXPECT_EQ(session->widget(w->window())->windowTitle().toStdString(), "Find and Replace");
  EXPECT_TRUE(widget<QPushButton>(W::kFind)->isDefault());
  typePattern("zeta");
  caretAt(0, 0);
  press(W::kFind);  // no match anywhere, from the start: only "no more matches"
  EXPECT_EQ(script.seen, (std::vector<std::string>{"qzusr_endsearch"}));
  typePattern("grüße");
  press(W::kFind);
  EXPECT_EQ(selected(), (R{P{1, 3}, P{1, 8}}));
  press(W::kFind);  // the next search starts where the selection ends
  EXPECT_EQ(selected(), (R{P{2, 6}, P{2, 11}}));
  press(W::kFind);
  EXPECT_EQ(selected(), (R{P{3, 6}, P{3, 11}}));
  // Past the last match: asked to go on from the beginning; No keeps the
  // selection, Yes selects the first match.
  script.answers = {2};
  press(W::kFind);
  EXPECT_EQ(selected(), (R{P{3, 6}, P{3, 11}}));
  script.answers = {1};
  press(W::kFind);
  EXPECT_EQ(selected(), (R{P{1, 3}, P{1, 8}}));
  EXPECT_EQ(script.seen, (std::vector<std::string>{"qzusr_endsearch", "qzusr_continue", "qzusr_continue"}));
  // Match case: only the lower-case word.
  QTest::mouseClick(widget<QCheckBox>(W::kCase), Qt::LeftButton);
  caretAt(0, 0);
  press(W::kFind);
  EXPECT_EQ(selected(), (R{P{3, 6}, P{3, 11}}));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(FindWindow, ReplaceReplacesOnlyASelectedMatchAndReplaceAllIsOneUndo) {
  using W = ui::FindReplaceWindow;
  typePattern("grüße");
  typePattern("«grüße»", W::kReplacement);
  caretAt(0, 0);
  // The selection is no match: Replace only selects the next match.
  press(W::kReplace);
  EXPECT_EQ(selected(), (R{P{1, 3}, P{1, 8}}));
  EXPECT_EQ(text->text().toStdString(), "-- Grüße\nx := 'Grüße';\ny := 'grüße';\n");
  // Again: replaced, and the following match is selected.
  press(W::kReplace);
  EXPECT_EQ(text->text().toStdString(), "-- «grüße»\nx := 'Grüße';\ny := 'grüße';\n");
  EXPECT_EQ(selected(), (R{P{2, 6}, P{2, 11}}));
  // Replace All from the selection to the end, each match once although
  // the replacement holds the search text; one undo takes it back.
  press(W::kReplaceAll);
  EXPECT_EQ(w->replacedCount(), 2u);
  EXPECT_EQ(text->text().toStdString(), "-- «grüße»\nx := '«grüße»';\ny := '«grüße»';\n");
  ed::undo(*session, pw->editorView());
  EXPECT_EQ(text->text().toStdString(), "-- «grüße»\nx := 'Grüße';\ny := 'grüße';\n");
  // A pattern found only before the start asks to go on; Yes replaces there.
  typePattern("-- ");
  typePattern("// ", W::kReplacement);
  caretAt(2, 0);
  script.answers = {1};
  press(W::kReplaceAll);
  EXPECT_EQ(script.seen, (std::vector<std::string>{"qzusr_continue"}));
  EXPECT_EQ(text->text().toStdString(), "// «grüße»\nx := 'Grüße';\ny := 'grüße';\n");
  // A regular expression: every quoted word, in characters.
  QTest::mouseClick(widget<QCheckBox>(W::kRegex), Qt::LeftButton);
  typePattern("'[^']*'");
  typePattern("'ß'", W::kReplacement);
  caretAt(0, 0);
  press(W::kReplaceAll);
  EXPECT_EQ(text->text().toStdString(), "// «grüße»\nx := 'ß';\ny := 'ß';\n");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(FindWindow, BadInputGetsItsErrorAndChangesNothing) {
  using W = ui::FindReplaceWindow;
  const std::string before = text->text().toStdString();
  struct Case {
    QString pattern;
    bool regex;
    common::MsgCode code;
  } cases[] = {
      {"", false, ui::kSrEmpty},
      {"(unclosed", true, ui::kSrBadPattern},
  };
  for (const Case& c : cases) {
    if (widget<QCheckBox>(W::kRegex)->isChecked() != c.regex) QTest::mouseClick(widget<QCheckBox>(W::kRegex), Qt::LeftButton);
    typePattern(c.pattern);
    EXPECT_EQ(w->execute(W::Operation::replaceAll), c.code);
    ui->env().errors().clear();
  }
  // Pressed as a user would, the error shows in the alert.
  typePattern("");
  press(W::kFind);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("Enter a text to find"), std::string::npos) << alerts[0];
  EXPECT_EQ(text->text().toStdString(), before);
  // No active editor.
  ui->currentSourceView = {};
  typePattern("x");
  EXPECT_EQ(w->execute(W::Operation::find), ui::kSrNoEditor);
  ui->env().errors().clear();
  // A read-only editor: Replace and Replace All are disabled, and a forced
  // Replace All changes nothing.
  ui->currentSourceView = pw->editorView();
  text->setReadOnly(true);
  w->updateButtons();
  EXPECT_TRUE(widget<QPushButton>(W::kFind)->isEnabled());
  EXPECT_FALSE(widget<QPushButton>(W::kReplace)->isEnabled());
  EXPECT_FALSE(widget<QPushButton>(W::kReplaceAll)->isEnabled());
  typePattern("Grüße");
  EXPECT_EQ(w->execute(W::Operation::replaceAll), 0);
  EXPECT_EQ(text->text().toStdString(), before);
  EXPECT_TRUE(script.seen.empty());
  EXPECT_TRUE(QDir().mkpath(QZ_SHOTS));
  EXPECT_TRUE(session->widget(w->window())->grab().save(QString::fromStdString(std::string(QZ_SHOTS) + "/qzusr.png")));
}

// The unit mode walks the namespace from the unit shown, every unit once,
// the one before the start last, then says the search is over.
TEST_F(Ide, FindReplaceWalksTheProgramUnitsOfANamespace) {
  for (const char* name : {"one", "two", "three"})
    type({(std::string("PROCEDURE ") + name + " IS").c_str(), "BEGIN", "  NULL;", "END;"});
  qz::qzpns* ns = ui->cx().currentNamespace;
  ASSERT_TRUE(ns);
  std::vector<qz::qzppu*> order;
  for (std::size_t i = 0; i < ns->units.count(); ++i)
    if (!ns->units.at(i)->parent && !ns->units.at(i)->is(qz::kQzppuBuiltin)) order.push_back(ns->units.at(i));
  ASSERT_EQ(order.size(), 3u);
  ASSERT_TRUE(ui::openProgramUnitEditor(*ui, *order[1]));
  auto* w = ui::FindReplaceWindow::open(*ui, true);
  ASSERT_TRUE(w);
  EXPECT_EQ(session->widget(w->window())->windowTitle().toStdString(), "Find and Replace in Program Units");
  std::vector<std::pair<std::string, qz::qzppu*>> asked;
  ui->confirmHook = [&](common::MsgCode, std::string_view alert, int) {
    asked.emplace_back(alert, w->currentUnit());
    return 1;
  };
  w->setText(w->kPattern, "nowhere");
  EXPECT_EQ(w->execute(ui::FindReplaceWindow::Operation::find), 0);
  const std::vector<std::pair<std::string, qz::qzppu*>> want{
      {"qzusr_searchnext", order[1]}, {"qzusr_searchnext", order[2]}, {"qzusr_endsearch", order[0]}};
  EXPECT_EQ(asked, want);
  // The walk ended: the next one starts over from the unit in front (the
  // last one opened). A match stops it in its unit, selected; the next
  // Find goes on from there.
  asked.clear();
  w->setText(w->kPattern, "NULL");
  EXPECT_EQ(w->execute(ui::FindReplaceWindow::Operation::find), 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(w->currentUnit(), order[0]);
  ed::Attributes a;
  a.mask = ed::Selection;
  ed::get(*session, ui->currentSourceView, a);
  EXPECT_EQ(a.selectionStart, (ed::Position{3, 2}));
  EXPECT_EQ(w->execute(ui::FindReplaceWindow::Operation::find), 0);
  EXPECT_EQ(w->currentUnit(), order[1]);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
