// Find and replace in multibyte text: matches found and replaced by
// characters, Replace All as one undo step.
#include <Qsci/qsciscintilla.h>

#include "fixture.h"
#include "toolkit/editor.h"
#include "ui/qzupw.h"
#include "ui/qzusr.h"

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

}  // namespace
