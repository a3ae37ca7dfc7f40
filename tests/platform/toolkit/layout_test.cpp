// Layout faults are load errors naming file and line; good layouts build
// every control kind with an accessible name.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

// Builds windows from short layout texts and checks either the error or the controls that come
// back. Each Bad entry pairs a faulty text with the line and part of the message expected in the
// LoadError. The faulty texts still parse as resource files; it is instantiateWindow that refuses
// them. The remaining tests build good layouts, look controls up by name, and in the last case use
// them with real input.
struct Bad {
  std::string_view text;
  int line;
  std::string_view message;
};

TEST(Layout, FaultsNameTheFileAndLine) {
  tktest::app();
  const Bad cases[] = {
      {"[window w]\n[box w/root]\n[knob w/root/k]\n", 3, "unknown control kind"},
      {"[window w]\n[box w/root]\n[button w/root/b]\nwidth = 30\n", 3, "does not apply"},
      {"[window w]\ntitle = T\n", 1, "no box \"root\""},
      {"[window w]\n[box w/root]\ndirection = diagonal\n", 2, "row or column"},
      {"[window w]\n[box w/root]\n[check w/root/c]\nchecked = yes\n", 3, "0 or 1"},
      {"[window w]\n[box w/root]\n[label w/root/l]\n[label w/root/l/x]\n", 4, "holds no cells"},
      {"[window w]\n[box w/root]\n[tabs w/root/t]\n[box w/root/t/b]\n", 4, "tabs hold pages"},
      {"[window w]\n[pane w/root]\n", 2, "one box \"root\""},
      {"[window w]\nmenu = m\n[box w/root]\n", 1, "no menu named m"},
      {"[menu m]\n[submenu m/f]\n[item m/f/i]\ntext = X\n[window w]\nmenu = m\n[box w/root]\n", 3,
       "needs an id"},
      {"[menu m]\n[submenu m/f]\n[item m/f/i]\nid = 0x10000\n[window w]\nmenu = m\n[box w/root]\n", 3,
       "needs an id"},
      {"[menu m]\n[submenu m/f]\n[item m/f/i]\nid = 5\n[item m/f/j]\nid = 5\n[window w]\nmenu = m\n"
       "[box w/root]\n", 5, "given twice"},
      {"[menu m]\n[submenu m/f]\n[item m/f/i]\nid = 5\nkey = Ctrl+Nothing\n[window w]\nmenu = m\n"
       "[box w/root]\n", 3, "key not understood"},
      {"[window w]\n[box w/root]\n[editor w/root/e]\nlanguage = cobol\n", 3, "halvec or java"},
      {"[window w]\n[box w/root]\n[label w/root/l]\nbuddy = nobody\n", 3, "buddy names no control"},
      {"[window w]\n[box w/root]\n[spin w/root/s]\nmin = 5\nmax = 4\n", 3, "min <= max"},
      {"[window w]\n[box w/root]\n[field w/root/f]\nlength = 0\n", 3, "length must be"},
      {"[window w]\n[box w/root]\n[buttonbar w/root/b]\nitems = a||b\n", 3, "none empty"},
      {"[window w]\n[box w/root]\n[canvas w/root/c]\nimage = qzutw9\n", 3, "no image named"},
  };
  for (const Bad& c : cases) {
    auto file = tktest::layouts(c.text);
    // The text must parse, so that the error checked below comes from building the window.
    ASSERT_TRUE(file);
    // A new session for each case, so the check for leftover windows concerns this text alone.
    Session s;
    prefs::LoadError e;
    EXPECT_FALSE(s.instantiateWindow(*file, "w", e)) << c.text;
    EXPECT_EQ(e.file, "test.res") << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << e.message;
    EXPECT_TRUE(s.windows().empty());  // nothing left behind
  }
}

TEST(Layout, UnknownWindowIsAnErrorAndTheContainerIsLeftClean) {
  tktest::app();
  auto file = tktest::layouts("[window w]\n[box w/root]\n");
  Session s;
  prefs::LoadError e;
  EXPECT_FALSE(s.instantiateWindow(*file, "nowhere", e));
  EXPECT_NE(e.message.find("nowhere"), std::string::npos);
  // The same session and the same error record are used again: a failed call must not spoil the
  // next one.
  EXPECT_TRUE(s.instantiateWindow(*file, "w", e));
}

TEST(Layout, EveryControlKindBuildsWithAnAccessibleName) {
  tktest::app();
  auto file = tktest::layouts(R"(
[window w]
[bar w/bar1]
[button w/bar1/b1]
text = &Go
[bar w/bar2]
[label w/bar2/status]
text = Ready
[box w/root]
[group w/root/g]
text = &Options
[check w/root/g/c]
text = C&ase
[radio w/root/g/r]
text = &Regex
[tabs w/root/t]
[page w/root/t/p1]
text = &First
[field w/root/t/p1/f]
access = Name
[page w/root/t/p2]
text = &Second
[splitter w/root/s]
direction = row
[scroller w/root/s/sc]
[text w/root/s/sc/body]
[list w/root/s/l]
items = a|b
multi = 1
[poplist w/root/p]
editable = 1
[editor w/root/e]
language = java
[canvas w/root/cv]
[gauge w/root/gg]
[outline w/root/o]
[separator w/root/sep]
[spin w/root/sp]
min = -5
max = 5
[table w/root/tb]
columns = Name|Schema
[buttonbar w/root/bb]
items = &Add|&Remove
)");
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(*file, "w", e);
  ASSERT_TRUE(w) << e.describe();
  // The number is the one in the section name, bar1 or bar2; there is no bar3, so asking for it
  // gives an empty handle.
  EXPECT_TRUE(s.bar(w, 1));
  EXPECT_TRUE(s.bar(w, 2));
  EXPECT_FALSE(s.bar(w, 3));
  // Controls are found by the last part of their path, however deep they lie: body sits in a
  // scroller inside a splitter. Names are also required where the layout gives neither text nor
  // access, as for sep.
  for (std::string_view name : {"b1", "status", "g", "c", "r", "t", "p1", "f", "s", "sc", "body", "l", "p",
                                "e", "cv", "gg", "o", "sep", "sp", "tb", "bb"}) {
    Control v = s.findView(w, name);
    ASSERT_TRUE(v) << name;
    EXPECT_FALSE(s.widget(v)->accessibleName().isEmpty()) << name;
    EXPECT_EQ(s.windowOf(v), w);
  }
  // The field has no text of its own, so its name comes from the access key.
  EXPECT_EQ(s.widget(s.findView(w, "f"))->accessibleName(), "Name");
  EXPECT_EQ(s.widget(s.findView(w, "c"))->accessibleName(), "Case");  // access mark dropped
}

}  // namespace

TEST(Layout, ButtonBarsReportTheIndexAndLabelsFocusTheirBuddy) {
  tktest::app();
  auto file = tktest::layouts(R"(
[window w]
[box w/root]
[label w/root/l]
text = &Name:
buddy = f
[field w/root/f]
length = 4
[buttonbar w/root/bb]
items = &Add|&Remove
)");
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(*file, "w", e);
  ASSERT_TRUE(w) << e.describe();
  std::vector<std::int32_t> pressed;
  // The handler sits on the bar itself, and word2 carries the index of the pressed button, counted
  // from 0.
  s.addViewHandler(s.findView(w, "bb"), [&](Session&, Event& ev) {
    if (ev.code == EventCode::ButtonBarButton) pressed.push_back(ev.word2);
  });
  s.show(w);
  s.widget(w)->activateWindow();
  // Keyboard focus and the Alt key of the label below work only in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(s.widget(w)));
  auto buttons = s.widget(s.findView(w, "bb"))->findChildren<QAbstractButton*>();
  // Stops the test here if a button is missing, as both are indexed next.
  ASSERT_EQ(buttons.size(), 2);
  // The second button is pressed first, so the expected 1, 0 cannot be mistaken for a running
  // count.
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_EQ(pressed, (std::vector<std::int32_t>{1, 0}));

  auto* field = qobject_cast<QLineEdit*>(s.widget(s.findView(w, "f")));
  // The & in "&Name:" makes Alt+N the label's key. A label takes no typing itself, so the focus
  // goes to its buddy f.
  QTest::keyClick(s.widget(w), Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(field->hasFocus());
  QTest::keyClicks(field, "abcdef");
  EXPECT_EQ(field->text(), "abcd");  // the layout's length caps typing
}
