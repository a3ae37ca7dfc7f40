// Every window, wizard page and popup menu of the graphical resource files,
// instantiated by name, shown offscreen and saved as a picture: text is drawn, every control is
// there as a widget of its kind, visible unless the layout hides it, named
// for accessibility, and access keys are unique within a window (each tab
// page counted with the controls outside the tabs) and within each menu.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTest>

#include <map>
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

// The Qt class each layout kind must become.
const char* widgetClass(const std::string& kind) {
  static const std::map<std::string, const char*> classes{
      {"label", "QLabel"},          {"button", "QPushButton"},   {"field", "QLineEdit"},
      {"text", "QPlainTextEdit"},   {"list", "QListWidget"},     {"poplist", "QComboBox"},
      {"check", "QCheckBox"},       {"radio", "QRadioButton"},   {"editor", "QsciScintilla"},
      {"gauge", "QProgressBar"},    {"outline", "QTreeView"},    {"spin", "QSpinBox"},
      {"table", "QTableWidget"},    {"tabs", "QTabWidget"},      {"splitter", "QSplitter"},
      {"scroller", "QScrollArea"},  {"group", "QGroupBox"},      {"separator", "QFrame"},
      {"canvas", "QFrame"},         {"box", "QWidget"},          {"page", "QWidget"},
      {"buttonbar", "QWidget"},     {"bar", "QFrame"},           {"foreign", "QWidget"},
  };
  auto it = classes.find(kind);
  return it == classes.end() ? nullptr : it->second;
}

struct Walk {
  Session& s;
  Window w;
  std::vector<std::string> keyTexts;                // outside tab pages
  std::vector<std::vector<std::string>> pageTexts;  // one list per tab page

  // scope: the widget of the enclosing cell; names may repeat on tab pages,
  // so each cell is looked for below its own parent.
  void cells(const prefs::Node& n, QWidget* scope, bool shown, std::vector<std::string>& keys) {
    for (std::size_t i = 0; i < n.childCount(); ++i) {
      const prefs::Node& c = n.childAt(i);
      ASSERT_TRUE(s.findView(w, c.name())) << c.name();
      QWidget* widget = scope->findChild<QWidget*>(QString::fromStdString(c.name()));
      ASSERT_TRUE(widget) << c.name();
      const char* cls = widgetClass(c.kind());
      ASSERT_TRUE(cls) << c.kind();
      EXPECT_TRUE(widget->inherits(cls)) << c.name() << " is no " << cls;
      bool visible = shown && !c.text("hidden");
      EXPECT_EQ(widget->isVisible(), visible) << c.name();
      EXPECT_FALSE(widget->accessibleName().isEmpty()) << c.name();
      if (c.text("buddy")) {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_TRUE(label && label->buddy()) << c.name();
        EXPECT_EQ(label->buddy()->objectName().toStdString(), *c.text("buddy"));
      }
      const std::string* t = c.text("text");
      if (visible && t) keys.push_back(*t);
      if (c.kind() == "buttonbar" && c.text("items"))
        for (const QString& item : QString::fromStdString(*c.text("items")).split('|'))
          keys.push_back(item.toStdString());
      if (c.kind() == "tabs") {
        // Each page is checked while it is the current one.
        auto* tabs = qobject_cast<QTabWidget*>(widget);
        for (std::size_t p = 0; p < c.childCount(); ++p) {
          tabs->setCurrentIndex(static_cast<int>(p));
          const prefs::Node& page = c.childAt(p);
          if (page.text("text")) keys.push_back(*page.text("text"));
          pageTexts.emplace_back();
          auto& pageKeys = pageTexts.back();
          cells(page, tabs->widget(static_cast<int>(p)), visible, pageKeys);
        }
        if (tabs->count()) tabs->setCurrentIndex(0);
        continue;
      }
      cells(c, widget, visible, keys);
    }
  }
};

// Names of the objects of one kind in a resource file, in file order.
std::vector<std::string> objectNames(const char* path, const char* kind) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
  QRegularExpression header(QStringLiteral("^\\[%1 ([^/\\]]+)\\]").arg(kind),
                            QRegularExpression::MultilineOption);
  std::vector<std::string> names;
  for (auto it = header.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();)
    names.push_back(it.next().captured(1).toStdString());
  return names;
}

void saveShot(QWidget* top, const std::string& name) {
  QImage shot = top->grab().toImage();
  ASSERT_TRUE(QDir().mkpath(QZ_SHOTS));
  ASSERT_TRUE(shot.save(QString::fromStdString(QZ_SHOTS "/" + name + ".png"), "PNG"));
  // Text was drawn: a blank or single-colour picture has few colours.
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 8u) << name;
}

void checkWindow(const prefs::ResourceFile& file, const std::string& name) {
  SCOPED_TRACE(name);
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(file, name, e);
  ASSERT_TRUE(w) << e.describe();
  std::string got;
  EXPECT_EQ(s.name(w, got), Status::Ok);
  EXPECT_EQ(got, name);
  s.show(w);
  QWidget* top = s.widget(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));

  const prefs::Node* layout = file.find("window", name);
  Walk walk{s, w, {}, {}};
  walk.cells(*layout, top, true, walk.keyTexts);
  expectUniqueKeys(walk.keyTexts, name);
  for (const auto& page : walk.pageTexts) {
    std::vector<std::string> all = walk.keyTexts;
    all.insert(all.end(), page.begin(), page.end());
    expectUniqueKeys(all, name + " (tab page)");
  }
  if (const std::string* menu = layout->text("menu")) checkMenu(*file.find("menu", *menu));

  saveShot(top, name);
}

// Each page of a wizard in turn, with the navigation row under it.
void checkWizard(const prefs::ResourceFile& file, const std::string& name) {
  SCOPED_TRACE(name);
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWizard(file, name, e);
  ASSERT_TRUE(w) << e.describe();
  s.show(w);
  QWidget* top = s.widget(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  const prefs::Node* layout = file.find("wizard", name);
  auto* pages = top->findChild<QStackedWidget*>("pages");
  ASSERT_EQ(s.wizardPageCount(w), static_cast<int>(layout->childCount()));
  for (int p = 0; p < s.wizardPageCount(w); ++p) {
    pages->setCurrentIndex(p);
    Walk walk{s, w, {"< &Back", "&Next >", "&Finish", "&Help"}, {}};
    walk.cells(layout->childAt(static_cast<std::size_t>(p)), s.widget(s.wizardPage(w, p)), true,
               walk.keyTexts);
    expectUniqueKeys(walk.keyTexts, name + " page " + std::to_string(p));
    saveShot(top, name + "_p" + std::to_string(p));
  }
}

// A popup menu shown on a small window, pictured while it is open.
void checkPopup(const prefs::ResourceFile& file, const std::string& name) {
  SCOPED_TRACE(name);
  Session s;
  prefs::LoadError e;
  auto host = tktest::layouts("[window h]\n[box h/root]\n[list h/root/l]\n");
  Window w = s.instantiateWindow(*host, "h", e);
  s.show(w);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return;
    seen = true;
    for (QAction* a : m->actions()) {
      if (!a->isSeparator()) EXPECT_FALSE(a->text().isEmpty());
    }
    saveShot(m, name);
    m->close();
  });
  std::uint16_t chosen = 0;
  EXPECT_EQ(s.showPopup(file, name, s.findView(w, "l"), 4, 4, {}, chosen, e), Status::Cancelled)
      << e.describe();
  EXPECT_TRUE(seen);
}

TEST(Screens, EveryWindowOfEveryLayoutFileIsDrawnWhole) {
  tktest::app();
  std::size_t windows = 0;
  for (const char* path : {QZ_LAYOUTS, QZ_CV_LAYOUTS}) {
    prefs::LoadError e;
    auto file = prefs::ResourceFile::open(path, e);
    ASSERT_TRUE(file) << e.describe();
    for (const std::string& name : objectNames(path, "window")) {
      checkWindow(*file, name);
      ++windows;
    }
    for (const std::string& name : objectNames(path, "wizard")) checkWizard(*file, name);
    for (const std::string& name : objectNames(path, "menu")) {
      const prefs::Node* menu = file->find("menu", name);
      checkMenu(*menu);
      // A menu of submenus is a menu bar; one holding items is a popup.
      if (menu->childCount() && menu->childAt(0).kind() != "submenu") checkPopup(*file, name);
    }
  }
  // The main and interpreter windows and the dialogs of both files at least.
  EXPECT_GE(windows, 40u);
}

}  // namespace
