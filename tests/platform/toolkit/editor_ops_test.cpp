// Editor operations: positions in characters across the layer on text with
// multibyte characters, the follow-up word, range replacement, the icon
// margin, line figures, indentation, undo and redo.
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "toolkit/editor.h"
#include "toolkit/session.h"

using namespace toolkit;
using namespace toolkit::editor;

namespace {

// Runs the toolkit::editor functions on a live QsciScintilla widget and compares their answers
// with the text, the selection and the margins that the widget shows. Each test gets a new session
// whose window w holds the editor e and a button b; SetUp shows the window and stops the test if e
// is not backed by a QsciScintilla. Attributes records carry values both ways, with mask naming
// the fields that set applies or get fills. Positions count lines from 1 and columns from 0.
struct EditorOps : ::testing::Test {
  QApplication& a = tktest::app();
  std::unique_ptr<prefs::ResourceFile> file =
      tktest::layouts("[window w]\n[box w/root]\n[editor w/root/e]\nstretch = 1\n[button w/root/b]\ntext = B\n");
  Session s;
  Window w;
  Control ed;
  QsciScintilla* sci = nullptr;
  void SetUp() override {
    prefs::LoadError e;
    w = s.instantiateWindow(*file, "w", e);
    ASSERT_TRUE(w) << e.describe();
    s.widget(w)->resize(500, 300);
    s.show(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.widget(w)));
    ed = s.findView(w, "e");
    sci = qobject_cast<QsciScintilla*>(s.widget(ed));
    ASSERT_TRUE(sci);
  }
  void setText(std::string_view t) {
    Attributes at;
    at.mask = Text;
    at.text = std::string(t);
    ASSERT_EQ(set(s, ed, at), Status::Ok);
  }
  std::string text() {
    Attributes at;
    at.mask = Text;
    get(s, ed, at);
    return at.text;
  }
};

// "ä€𝄞" are 2, 3 and 4 bytes in UTF-8: a byte count would put every column
// after them out by 1, 3 or 6.
TEST_F(EditorOps, CaretSelectionAndReplaceCountCharactersNotBytes) {
  setText("ä€𝄞xy\nab\n");
  Attributes at;
  at.mask = Caret;
  at.caret = {1, 4};
  ASSERT_EQ(set(s, ed, at), Status::Ok);
  // The user types at the caret: the letter lands after the fourth character.
  sci->setFocus();
  QTest::keyClick(sci, Qt::Key_Z);
  EXPECT_EQ(text(), "ä€𝄞xzy\nab\n");
  // Clearing the record makes sure that the caret read next comes from get and is not the {1, 4}
  // set above.
  at = {};
  at.mask = Caret;
  get(s, ed, at);
  EXPECT_EQ(at.caret, (Position{1, 5}));
  // The user selects with the keyboard: two characters leftwards.
  QTest::keyClick(sci, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(sci, Qt::Key_Left, Qt::ShiftModifier);
  at.mask = Selection;
  get(s, ed, at);
  // The caret went left from column 5 to 3 over z and x. The start is the smaller position even
  // though the caret now sits there and the anchor is at 5.
  EXPECT_EQ(at.selectionStart, (Position{1, 3}));
  EXPECT_EQ(at.selectionEnd, (Position{1, 5}));
  at.mask = Selection;
  at.selectionStart = {1, 1};
  // The end is exclusive: columns 1 to 3 take in the second and third characters, which are 7
  // bytes.
  at.selectionEnd = {1, 3};
  ASSERT_EQ(set(s, ed, at), Status::Ok);
  EXPECT_EQ(sci->selectedText(), QString::fromUtf8("€𝄞"));
  // The range from {1, 2} to {2, 1} covers the last five characters here: 𝄞xzy less nothing, the
  // line break and a; only ä€ and b remain around the new text.
  ASSERT_EQ(replace(s, ed, {2, 1}, {1, 2}, "Ω"), Status::Ok);  // either order
  EXPECT_EQ(text(), "ä€Ωb\n");
  int end = -1;
  EXPECT_EQ(lineEnd(s, ed, 1, end), Status::Ok);
  // Four characters, ä€Ωb, without the line break; in bytes it would be 8.
  EXPECT_EQ(end, 4);
  EXPECT_EQ(replaceDone(s, ed), Status::Ok);
  at.mask = Caret;
  get(s, ed, at);
  // Start column 2 plus the one character of Ω gives 3.
  EXPECT_EQ(at.caret, (Position{1, 3}));  // after the replacement
}

TEST_F(EditorOps, BadValuesAreRefusedAndChangeNothing) {
  setText("ab\ncd");
  struct Case {
    std::uint32_t mask;
    Position p;
    int tab;
    bool modified;
  } cases[] = {
      {Caret, {3, 0}, 2, false},      {Caret, {2, 3}, 2, false},  {Caret, {0, 0}, 2, false},
      {Selection, {1, 9}, 2, false},  {TabSize, {}, 0, false},    {TabSize, {}, 101, false},
      {Modified, {}, 2, true},        {Width, {}, 2, false},
  };
  for (const Case& c : cases) {
    Attributes at;
    // Every case also carries a valid change to read-only. If set applied fields one by one before
    // checking the whole record, that change would get through.
    at.mask = c.mask | Editable;
    at.caret = at.selectionStart = at.selectionEnd = c.p;
    at.tabSize = c.tab;
    at.modified = c.modified;
    at.editable = false;
    EXPECT_EQ(set(s, ed, at), Status::BadValue) << c.mask;
    EXPECT_FALSE(sci->isReadOnly());  // the valid field of the record did not apply either
  }
  EXPECT_EQ(replace(s, ed, {1, 0}, {2, 5}, "x"), Status::BadValue);
  EXPECT_EQ(text(), "ab\ncd");
  Attributes at;
  at.mask = TabSize;
  at.tabSize = 100;
  EXPECT_EQ(set(s, ed, at), Status::Ok);
  // Overwritten so that the 100 checked below must come from get.
  at.tabSize = 0;
  get(s, ed, at);
  EXPECT_EQ(at.tabSize, 100);
}

TEST_F(EditorOps, TextSetRaisesTheFollowUpWordAndASecondSetAnswersFollowUp) {
  Attributes at;
  at.mask = Text | Editable;
  at.text = "x";
  at.editable = false;
  // One record both sets the text and makes the editor read-only, and the text must still go in:
  // it is read back as "x" further down.
  EXPECT_EQ(set(s, ed, at), Status::Ok);
  Attributes f;
  f.mask = FollowUp;
  get(s, ed, f);
  EXPECT_EQ(f.followUp, 1);
  f.followUp = 1;
  // After the text was set the word reads 1. Handing back 1 answers Status::FollowUp, handing back
  // 0 answers Ok.
  EXPECT_EQ(set(s, ed, f), Status::FollowUp);
  f.followUp = 0;
  EXPECT_EQ(set(s, ed, f), Status::Ok);
  EXPECT_TRUE(sci->isReadOnly());
  // A read-only editor takes no typing, and refuses indentation.
  sci->setFocus();
  QTest::keyClicks(sci, "typed");
  EXPECT_EQ(text(), "x");
  EXPECT_EQ(indent(s, ed), Status::Refused);
}

TEST_F(EditorOps, LineCountEndsAndIconsPerLine) {
  int n = -1;
  setText("");
  EXPECT_EQ(lineCount(s, ed, n), Status::Ok);
  EXPECT_EQ(n, 0);
  std::uint32_t flags = 9;
  EXPECT_EQ(lineIcons(s, ed, 1, flags), Status::BadValue);  // an empty text has no lines
  setText("one\ntwo\nthree");
  lineCount(s, ed, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(setLineIcons(s, ed, 2, kIconEnabledAction | kIconCurrentLine), Status::Ok);
  EXPECT_EQ(setLineIcons(s, ed, 4, kIconEnabledAction), Status::BadValue);
  EXPECT_EQ(setLineIcons(s, ed, 1, 8), Status::BadValue);
  lineIcons(s, ed, 2, flags);
  EXPECT_EQ(flags, kIconEnabledAction | kIconCurrentLine);
  // The new flags replace the old ones and are not merged: the enabled flag set before is gone
  // when the line is read back.
  EXPECT_EQ(setLineIcons(s, ed, 2, kIconDisabledAction | kIconCurrentLine), Status::Ok);
  lineIcons(s, ed, 2, flags);
  EXPECT_EQ(flags, kIconDisabledAction | kIconCurrentLine);
  lineIcons(s, ed, 1, flags);
  EXPECT_EQ(flags, 0u);
}

TEST_F(EditorOps, HitTestFindsTheIconMarginAndTheLine) {
  setText("one\ntwo\nthree");
  // hitTest takes coordinates of the whole widget, so the viewport's own offset is added to each
  // point.
  QRect vp = sci->viewport()->geometry();
  int lineHeight = sci->textHeight(0);
  int numbers = sci->marginWidth(0);
  Area area;
  int line = -1;
  ASSERT_EQ(hitTest(s, ed, vp.x() + numbers + 4, vp.y() + lineHeight + lineHeight / 2, area, line), Status::Ok);
  EXPECT_EQ(area, Area::IconMargin);
  EXPECT_EQ(line, 2);
  hitTest(s, ed, vp.x() + 2, vp.y() + 2, area, line);
  EXPECT_EQ(area, Area::LineNumbers);
  EXPECT_EQ(line, 1);
  hitTest(s, ed, vp.right() - 30, vp.y() + lineHeight * 2 + 2, area, line);
  EXPECT_EQ(area, Area::Text);
  EXPECT_EQ(line, 3);
  hitTest(s, ed, vp.x() + numbers + 4, vp.y() + lineHeight * 10, area, line);
  EXPECT_EQ(line, 0);  // below the last line
  hitTest(s, ed, -5, -5, area, line);
  EXPECT_EQ(area, Area::Outside);
}

TEST_F(EditorOps, IndentShiftsTheSelectedLinesAndUndoTakesItBackInOneStep) {
  Attributes at;
  at.mask = Text | TabSize;
  at.text = "a\nb\nc\n";
  // Makes one indent step four spaces wide, as the texts expected below show.
  at.tabSize = 4;
  set(s, ed, at);
  at = {};
  at.mask = Selection;
  at.selectionStart = {1, 0};
  at.selectionEnd = {3, 0};  // ends at line 3's start: line 3 stays
  set(s, ed, at);
  EXPECT_EQ(indent(s, ed), Status::Ok);
  EXPECT_EQ(text(), "    a\n    b\nc\n");
  // A single undo must restore both lines, so the indent of two lines has to be one undo step.
  EXPECT_EQ(undo(s, ed), Status::Ok);
  EXPECT_EQ(text(), "a\nb\nc\n");
  EXPECT_EQ(redo(s, ed), Status::Ok);
  EXPECT_EQ(text(), "    a\n    b\nc\n");
  set(s, ed, at);  // the same two lines again
  EXPECT_EQ(unindent(s, ed), Status::Ok);
  EXPECT_EQ(text(), "a\nb\nc\n");
}

TEST_F(EditorOps, OtherViewsAndStaleHandlesAnswerAStatus) {
  Control b = s.findView(w, "b");
  EXPECT_FALSE(isEditor(s, b));
  EXPECT_TRUE(isEditor(s, ed));
  Attributes at;
  at.mask = Text;
  // The button's handle is live but no editor, hence WrongKind; after the window is destroyed, its
  // controls answer StaleHandle instead.
  EXPECT_EQ(get(s, b, at), Status::WrongKind);
  s.destroy(w);
  EXPECT_EQ(get(s, ed, at), Status::StaleHandle);
  EXPECT_EQ(undo(s, ed), Status::StaleHandle);
  EXPECT_NE(versionText().find("QScintilla"), std::string::npos);
}

TEST_F(EditorOps, PrintWritesAPdf) {
  setText("BEGIN NULL; END;\n");
  auto path = std::filesystem::temp_directory_path() / "qz_editor_print.pdf";
  // A file left by an earlier run could otherwise pass the check without anything being printed.
  std::filesystem::remove(path);
  ASSERT_EQ(print(s, ed, path.string()), Status::Ok);
  std::ifstream in(path, std::ios::binary);
  // Filled with zero bytes, so a file shorter than four bytes fails the comparison.
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  std::filesystem::remove(path);
}

}  // namespace
