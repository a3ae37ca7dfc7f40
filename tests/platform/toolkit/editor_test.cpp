// Source colouring in the editor control, typed by a user: keywords,
// strings and comments across lines, and text the scanner refuses.
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

enum Style { Default, Keyword, Comment, String, Number, Name, Error };

struct Editor : ::testing::Test {
  QApplication& a = tktest::app();
  std::unique_ptr<prefs::ResourceFile> file =
      tktest::layouts("[window w]\n[box w/root]\n[editor w/root/e]\nlanguage = halvec\n");
  Session s;
  Window w;
  QsciScintilla* ed = nullptr;
  void SetUp() override {
    prefs::LoadError e;
    w = s.instantiateWindow(*file, "w", e);
    ASSERT_TRUE(w) << e.describe();
    s.show(w);
    ed = qobject_cast<QsciScintilla*>(s.widget(s.findView(w, "e")));
    ASSERT_TRUE(ed);
    ed->setFocus();
  }
  // The style at the first byte of needle's first occurrence.
  int styleAt(const char* needle) {
    QByteArray bytes = ed->text().toUtf8();
    qsizetype at = bytes.indexOf(needle);
    EXPECT_GE(at, 0) << needle;
    ed->SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
    return static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, static_cast<unsigned long>(at)));
  }
};

TEST_F(Editor, TypedTextIsColouredByToken) {
  QTest::keyClicks(ed, "BEGIN x := 42; -- note ");
  QTest::sendKeyEvent(QTest::Click, ed, Qt::Key_unknown, QStringLiteral("é"), Qt::NoModifier);
  QTest::keyClick(ed, Qt::Key_Return);
  QTest::keyClicks(ed, "y := 'it''s' || :h; END;");
  struct { const char* at; int style; } cases[] = {
      {"BEGIN", Keyword}, {"x :=", Default}, {"42", Number}, {"-- note", Comment},
      {"'it", String},    {":h", Name},      {"END", Keyword},
  };
  for (auto& c : cases) EXPECT_EQ(styleAt(c.at), c.style) << c.at;
}

TEST_F(Editor, StringsAndCommentsCarryAcrossLinesAndEditsRestyleWhatFollows) {
  ed->setText("x := 'one\ntwo BEGIN';\nEND;\n");
  EXPECT_EQ(styleAt("two"), String);
  EXPECT_EQ(styleAt("END"), Keyword);
  // Closing the string on line 1 makes line 2 code again.
  ed->setCursorPosition(0, 9);
  QTest::keyClick(ed, Qt::Key_Apostrophe);
  EXPECT_EQ(styleAt("two"), Default);
  EXPECT_EQ(styleAt("BEGIN"), Keyword);
  EXPECT_EQ(styleAt("';"), String);  // the quote left over opens a string
  ed->setText("/* a\nb */ BEGIN");
  EXPECT_EQ(styleAt("b */"), Comment);
  EXPECT_EQ(styleAt("BEGIN"), Keyword);
}

TEST_F(Editor, RefusedTextIsMarkedAndColouringGoesOn) {
  QTest::keyClicks(ed, "x ! BEGIN ~ 12");
  EXPECT_EQ(styleAt("!"), Error);
  EXPECT_EQ(styleAt("BEGIN"), Keyword);
  EXPECT_EQ(styleAt("~"), Error);
  EXPECT_EQ(styleAt("12"), Number);
}

}  // namespace
