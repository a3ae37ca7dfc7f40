// The windowing layer against plain Qt widgets, offscreen, as ratios
// measured in one run (best of three each):
// - a 100,000-line Halvec source opened in our editor control (Halvec
//   colouring on) and scrolled page by page from the top to the end, each
//   page painted, against QPlainTextEdit doing the same;
// - an outline filled with 50,001 nodes through display procedures (a root
//   holding 500 parents of 99 children, expanded) and emptied by deleting
//   the root, against QTreeWidget filled with the same items and cleared.
#include "common/usage.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "outline/outline.h"
#include "prefs/resource.h"
#include "toolkit/editor.h"
#include "toolkit/session.h"

namespace {

// Keep this a multiple of 10: source() writes blocks of ten lines, so 100,000 gives 10,000
// procedures.
constexpr int kLines = 100000;
// 1 root + 500 parents + 500 * 99 children = 50,001.
constexpr int kParents = 500, kChildren = 99;  // with the root, 50,001 nodes

// Here run returns its own time instead of being timed from outside. Each pass can thus build a
// fresh window or widget without that set-up counting, and the smallest of the three results is
// kept.
double best(const std::function<double()>& run) {
  double b = 1e9;
  for (int i = 0; i < 3; ++i) b = std::min(b, run());
  return b;
}

// Times a single call of f; repeating is left to best().
template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const std::string& source() {
  // Built on the first call and then shared. That first call falls inside the timed part of
  // ourEditor's first run; the later runs find the text ready, so taking the best of three keeps
  // the building cost out of the result.
  static const std::string text = [] {
    std::string s;
    for (int i = 0; i < kLines; i += 10) {
      std::string n = std::to_string(i);
      s += "PROCEDURE add_" + n + "(p_amount IN NUMBER, p_note OUT VARCHAR2) IS\n"
           "  v_txt VARCHAR2(200) := 'unit " + n + "'; -- a note\n"
           "BEGIN\n"
           "  FOR i IN 1..10 LOOP\n"
           "    IF p_amount >= 1.5E3 AND i <> 3 THEN\n"
           "      g_total := g_total + p_amount ** 2 / 3.25;\n"
           "    END IF;\n"
           "  END LOOP;\n"
           "  p_note := v_txt || TO_CHAR(g_total); /* done */\n"
           "END add_" + n + ";\n";
    }
    return s;
  }();
  return text;
}

// Every page of the view painted, top to bottom.
void scrollEndToEnd(QAbstractScrollArea& area) {
  QScrollBar* bar = area.verticalScrollBar();
  // v may step past the end, so the value is clamped and the exit test comes after the paint. With
  // a range of 0 to 95 and a page step of 40, v takes 0, 40, 80 and 120, and the pages shown start
  // at 0, 40, 80 and 95.
  for (int v = bar->minimum();; v += bar->pageStep()) {
    bar->setValue(std::min(v, bar->maximum()));
    // repaint() paints at once, whereas update() would let Qt merge several requests into one
    // paint and pages would go uncounted.
    area.viewport()->repaint();
    if (v >= bar->maximum()) break;
  }
}

// One file holds both windows. The names "ed" and "e", "tree" and "o" are the ones ourEditor and
// ourOutline look up, so change them together.
std::unique_ptr<prefs::ResourceFile> layouts() {
  prefs::LoadError e;
  return prefs::ResourceFile::parse(
      "[window ed]\n[box ed/root]\n[editor ed/root/e]\nlanguage = halvec\nstretch = 1\n"
      "[window tree]\n[box tree/root]\n[outline tree/root/o]\nstretch = 1\n",
      "bench.res", e);
}

double ourEditor(const prefs::ResourceFile& file) {
  toolkit::Session s;
  prefs::LoadError e;
  toolkit::Window w = s.instantiateWindow(file, "ed", e);
  s.widget(w)->resize(800, 600);
  s.show(w);
  toolkit::Control v = s.findView(w, "e");
  // QPlainTextEdit is a QAbstractScrollArea too, so the same scrolling code can drive both sides.
  auto* area = qobject_cast<QAbstractScrollArea*>(s.widget(v));
  // The window is already built, sized and shown; only setting the text and scrolling through it
  // are timed, as in peerEditor.
  return seconds([&] {
    toolkit::editor::Attributes a;
    a.mask = toolkit::editor::Text;
    a.text = source();
    toolkit::editor::set(s, v, a);
    scrollEndToEnd(*area);
  });
}

double peerEditor() {
  QPlainTextEdit edit;
  edit.resize(800, 600);
  edit.show();
  return seconds([&] {
    // The conversion to QString is part of the peer's time.
    edit.setPlainText(QString::fromStdString(source()));
    scrollEndToEnd(edit);
  });
}

double ourOutline(const prefs::ResourceFile& file) {
  toolkit::Session s;
  prefs::LoadError e;
  toolkit::Window w = s.instantiateWindow(file, "tree", e);
  s.widget(w)->resize(600, 800);
  s.show(w);
  outline::Status st;
  auto o = outline::Outline::create(s, s.findView(w, "o"), st);
  auto super = o->createSuperclass({"B", {}, {}, {}, {"qzopu"}});
  auto cls = o->createClass({"n", "Nodes", super, {},
                             [](outline::Outline&, outline::Node, const std::any& req, outline::NodeDisplay& d) {
                               // The cast throws std::bad_any_cast unless the payload is exactly a
                               // std::string. That is why the createNode calls below wrap their
                               // literals in std::string: a bare literal in a std::any would be
                               // held as a const char*.
                               d.label = std::any_cast<const std::string&>(req);
                               d.icon = 0;
                               return true;
                             },
                             {}, {}});
  auto* view = qobject_cast<QTreeView*>(s.widget(s.findView(w, "o")));
  return seconds([&] {
    outline::Node root = o->createNode(cls, std::string("library"), {}, outline::Relation::LastChild);
    for (int p = 0; p < kParents; ++p) {
      outline::Node parent =
          o->createNode(cls, std::string("unit ") + std::to_string(p), root, outline::Relation::LastChild);
      for (int c = 0; c < kChildren; ++c)
        o->createNode(cls, std::string("member ") + std::to_string(c), parent, outline::Relation::LastChild);
    }
    // Without expanding, the children of collapsed nodes would have no rows in the view, and the
    // paint would cover far less work.
    view->expandAll();
    view->viewport()->repaint();
    o->deleteNode(root);
    // Painting again after the deletion brings the view's own reaction to it into the measured
    // time.
    view->viewport()->repaint();
  });
}

double peerOutline() {
  QTreeWidget tree;
  tree.resize(600, 800);
  tree.show();
  // Made once before the clock starts; the items share its data, as QIcon copies are implicitly
  // shared.
  const QIcon icon(QPixmap(16, 16));
  return seconds([&] {
    // Giving the parent to the constructor attaches the item at once and passes ownership to the
    // tree, so clear() below also deletes all the items.
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("library")});
    root->setIcon(0, icon);
    for (int p = 0; p < kParents; ++p) {
      auto* parent = new QTreeWidgetItem(root, {QStringLiteral("unit %1").arg(p)});
      parent->setIcon(0, icon);
      for (int c = 0; c < kChildren; ++c) {
        auto* child = new QTreeWidgetItem(parent, {QStringLiteral("member %1").arg(c)});
        child->setIcon(0, icon);
      }
    }
    tree.expandAll();
    tree.viewport()->repaint();
    tree.clear();
    tree.viewport()->repaint();
  });
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_gui\n\nThe editor control and the outline against plain Qt widgets (offscreen).\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  // Must come before the QApplication, whose constructor picks the platform plugin; set later, it
  // would have no effect. It also replaces a value from the caller's environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto file = layouts();
  // The parsed layout is shared by the three runs, while each run makes its own session and
  // window.
  const double ed = best([&] { return ourEditor(*file); });
  const double edPeer = best(peerEditor);
  // The ratio is our time over the peer's, so lower is better: 0.30 s against 0.20 s gives 1.50,
  // just on the target.
  std::printf("editor 100k lines   ours %.3f s  QPlainTextEdit %.3f s  ratio %.2f  (target <= 1.5)\n", ed, edPeer,
              ed / edPeer);
  const double ol = best([&] { return ourOutline(*file); });
  const double olPeer = best(peerOutline);
  std::printf("outline 50k nodes   ours %.3f s  QTreeWidget    %.3f s  ratio %.2f  (target <= 1.5)\n", ol, olPeer,
              ol / olPeer);
  return 0;
}
