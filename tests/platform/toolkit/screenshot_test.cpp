// Every window layout of the graphical resource file, shown offscreen and
// saved as a picture: text is drawn, every control is there, visible unless
// the layout hides it, named for accessibility, and access keys are unique
// within a window and within each menu.
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <set>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

// The access-key letter of a text ("&&" is a literal "&"), 0 when none.
QChar accessKey(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return QChar(text[i + 1]).toLower();
    ++i;
  }
  return {};
}

void expectUniqueKeys(const std::vector<std::string>& texts, const std::string& where) {
  std::set<QChar> keys;
  for (const std::string& t : texts)
    if (QChar k = accessKey(t); !k.isNull()) {
      EXPECT_TRUE(keys.insert(k).second) << where << ": " << t;
    }
}

void checkMenu(const prefs::Node& menu) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < menu.childCount(); ++i) {
    const prefs::Node& c = menu.childAt(i);
    if (const std::string* t = c.text("text")) texts.push_back(*t);
    if (c.kind() == "submenu") checkMenu(c);
  }
  expectUniqueKeys(texts, menu.name());
}

struct Walk {
  Session& s;
  Window w;
  std::vector<std::string> keyTexts;
  void cells(const prefs::Node& n, bool shown) {
    for (std::size_t i = 0; i < n.childCount(); ++i) {
      const prefs::Node& c = n.childAt(i);
      Control v = s.findView(w, c.name());
      ASSERT_TRUE(v) << c.name();
      QWidget* widget = s.widget(v);
      bool visible = shown && !c.text("hidden");
      // A tab's pages other than the current one are legitimately unshown.
      if (n.kind() != "tabs") {
        EXPECT_EQ(widget->isVisible(), visible) << c.name();
      }
      EXPECT_FALSE(widget->accessibleName().isEmpty()) << c.name();
      const std::string* t = c.text("text");
      if (visible && t) keyTexts.push_back(*t);
      cells(c, visible && n.kind() != "tabs");
    }
  }
};

class Screens : public ::testing::TestWithParam<const char*> {};

TEST_P(Screens, WindowIsDrawnWhole) {
  tktest::app();
  prefs::LoadError e;
  auto file = prefs::ResourceFile::open(QZ_LAYOUTS, e);
  ASSERT_TRUE(file) << e.describe();
  Session s;
  Window w = s.instantiateWindow(*file, GetParam(), e);
  ASSERT_TRUE(w) << e.describe();
  std::string name;
  EXPECT_EQ(s.name(w, name), Status::Ok);
  EXPECT_EQ(name, GetParam());
  s.show(w);
  QWidget* top = s.widget(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));

  const prefs::Node* layout = file->find("window", GetParam());
  Walk walk{s, w, {}};
  walk.cells(*layout, true);
  expectUniqueKeys(walk.keyTexts, GetParam());
  if (const std::string* menu = layout->text("menu")) checkMenu(*file->find("menu", *menu));

  QImage shot = top->grab().toImage();
  ASSERT_TRUE(QDir().mkpath(QZ_SHOTS));
  ASSERT_TRUE(shot.save(QString(QZ_SHOTS) + "/" + GetParam() + ".png", "PNG"));
  // Text was drawn: a blank or single-colour picture has few colours.
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Screens, ::testing::Values("qzuow", "qzuiw"));

}  // namespace
