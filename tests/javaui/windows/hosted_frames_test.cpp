// The debugger UI's Java frames on an X11 display (run under xvfb-run with
// the xcb platform): a pane opened from the Debug menu is an AWT embedded
// frame inside a window of ours, as large as its view; activating the
// window activates the frame; the window's own menu reaches the debugger;
// its close box hides the pane and releases the component; a dialog's
// window is sized to the dialog's preferred size.
#include <QAction>
#include <QMenu>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <vector>

#include "dialogs/qzuow.h"
#include "fixture.h"
#include "ui/qzudshw.h"
#include "ui/qzudshwf.h"

using namespace uitest;
using java::JType;
using java::JValue;

namespace {

// The window tree as the X server has it, on a connection of our own.
struct XTree {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~XTree() { xcb_disconnect(c); }
  std::vector<std::uint32_t> children(std::uint32_t w) const {
    std::vector<std::uint32_t> out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!r) return out;
    const xcb_window_t* k = xcb_query_tree_children(r);
    out.assign(k, k + xcb_query_tree_children_length(r));
    free(r);
    return out;
  }
  std::uint32_t parent(std::uint32_t w) const {
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!r) return 0;
    const std::uint32_t p = r->parent;
    free(r);
    return p;
  }
  void focus(std::uint32_t w) const {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  // Whether the X focus is on the window or inside it.
  bool focusIn(std::uint32_t w) const {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!r) return false;
    std::uint32_t f = r->focus;
    free(r);
    while (f && f != w) f = parent(f);
    return f == w;
  }
  // Width and height; empty when the window does not exist.
  QSize size(std::uint32_t w) const {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return {};
    const QSize s(g->width, g->height);
    free(g);
    return s;
  }
};

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(20);
  }
  return true;
}

struct HostedFrames : Ide {
  dialogs::MainWindow* main = nullptr;  // the IDE's own
  ui::DebuggerUi* debugger = nullptr;
  XTree x;

  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X11 display (xvfb-run, QT_QPA_PLATFORM=xcb)";
    ASSERT_FALSE(xcb_connection_has_error(x.c));
    Ide::SetUp();
    main = &ide->main();
    debugger = &ide->debugger();
    std::string h, p;
    ASSERT_TRUE(debugger->start(h, p)) << ui->errorAlertText();
  }
  qz::qzuds& dbg() { return *debugger->session(); }
  // A menu item (not a submenu) by its text.
  static QAction* item(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
      if (a->text() == text && !a->menu()) return a;
    return nullptr;
  }
  // The toolkit window of the n-th frame the session shows.
  toolkit::Window frameWindow(std::size_t n) {
    if (dbg().openFrameWindows.size() <= n) return {};
    return debugger->frames().windowOf(dbg().openFrameWindows[n].window);
  }
  QWidget* frameView(toolkit::Window w) { return session->widget(session->findView(w, "frame")); }
  // The component's preferred size as the Java side gives it.
  QSize preferred(const java::Ref& component) {
    JValue d = JValue::result(JType::Object, "java/awt/Dimension");
    if (dbg().callOn(component, "getSize", {}, d)) return {};
    java::Ref cls;
    JValue w = JValue::result(JType::Size), h = JValue::result(JType::Size);
    if (dbg().helper.objectClass(d.object, cls) || dbg().helper.field(cls, d.object, "width", w) ||
        dbg().helper.field(cls, d.object, "height", h))
      return {};
    return {w.number, h.number};
  }
  bool javaBool(const java::Ref& component, const char* method) {
    JValue r = JValue::result(JType::Boolean);
    EXPECT_EQ(dbg().callOn(component, method, {}, r), 0u) << method;
    return r.number != 0;
  }
  bool frameVisible(std::string_view name) {
    JValue m = JValue::result(JType::Object, "quorin/tbz/debugger/ui/DebugUIModel");
    EXPECT_EQ(dbg().call("getModel", {}, m), 0u);
    JValue arg[] = {JValue::str(name)};
    JValue r = JValue::result(JType::Boolean);
    EXPECT_EQ(dbg().callOn(m.object, "isFrameVisible", arg, r), 0u);
    return r.number != 0;
  }
  // The one child the embedded frame puts into a view's native window.
  std::uint32_t embedded(QWidget* view) {
    std::uint32_t child = 0;
    waitFor([&] {
      const auto k = x.children(static_cast<std::uint32_t>(view->winId()));
      child = k.size() == 1 ? k[0] : 0;
      return child != 0;
    });
    return child;
  }
};

TEST_F(HostedFrames, APaneFromTheDebugMenuIsEmbeddedActivatedForwardsMenusAndIsReleasedAtClose) {
  ASSERT_TRUE(dbg().hostFrames);
  QAction* console = item(session->widget(main->window()), "Debug &Console");
  ASSERT_TRUE(console && console->isEnabled());
  console->trigger();
  ASSERT_TRUE(waitFor([&] { return debugger->frames().count() == 1; })) << ui->errorAlertText();
  const toolkit::Window w = frameWindow(0);
  ASSERT_TRUE(w);
  const java::Ref component = dbg().openFrameWindows[0].component;
  std::string title;
  session->title(w, title);
  EXPECT_EQ(title, "Debug Console");
  // Its menu enables and checks the debugger's commands as the main
  // window's does: nothing to go on while only listening, the pane shown.
  QAction* go = item(session->widget(w), "&Go");
  ASSERT_TRUE(go);
  EXPECT_FALSE(go->isEnabled());
  EXPECT_TRUE(item(session->widget(w), "Debug &Console")->isChecked());

  // The AWT frame is a child of the view's native window, which is inside
  // our top-level window, and fills the view; the view asks for the
  // component's preferred size.
  QWidget* top = session->widget(w);
  QWidget* view = frameView(w);
  ASSERT_TRUE(view);
  const std::uint32_t awt = embedded(view);
  ASSERT_NE(awt, 0u) << "no AWT window inside the host view";
  std::uint32_t up = static_cast<std::uint32_t>(view->winId());
  while (up && up != static_cast<std::uint32_t>(top->winId())) up = x.parent(up);
  EXPECT_EQ(up, static_cast<std::uint32_t>(top->winId()));
  EXPECT_EQ(view->sizeHint(), preferred(component));
  EXPECT_TRUE(waitFor([&] { return x.size(awt) == view->size(); })) << x.size(awt).width() << "x" << x.size(awt).height();

  // A larger window: the frame follows its view.
  top->resize(top->width() + 80, top->height() + 40);
  EXPECT_TRUE(waitFor([&] { return x.size(awt) == view->size(); })) << x.size(awt).width() << "x" << x.size(awt).height();

  // Activating the window activates the embedded frame (which then holds
  // the X focus), another window's activation deactivates it. The focus is
  // set as a window manager sets it on a click: at the current time.
  EXPECT_FALSE(frameVisible("Debug Console"));
  x.focus(static_cast<std::uint32_t>(top->winId()));
  EXPECT_TRUE(waitFor([&] { return javaBool(component, "isHostActive"); }));
  EXPECT_TRUE(frameVisible("Debug Console"));
  EXPECT_TRUE(waitFor([&] { return x.focusIn(awt); }));  // the frame takes the keys
  x.focus(static_cast<std::uint32_t>(session->widget(main->window())->winId()));
  EXPECT_TRUE(waitFor([&] { return !javaBool(component, "isHostActive"); }));
  EXPECT_TRUE(waitFor([&] { return session->widget(main->window())->isActiveWindow(); }));

  // The window's own Debug menu reaches the debugger: Stack opens in a
  // second window.
  QAction* stack = item(top, "&Stack");
  ASSERT_TRUE(stack);
  stack->trigger();
  ASSERT_TRUE(waitFor([&] { return debugger->frames().count() == 2; })) << ui->errorAlertText();

  // Its Help is the help of the debugger's windows.
  std::vector<std::string> asked;
  struct Seen {
    static common::MsgCode on(common::Env&, void* data, std::uint32_t, void* sender, void*) {
      static_cast<std::vector<std::string>*>(data)->push_back(*static_cast<std::string*>(sender));
      return 0;
    }
  };
  ui->windowObservers.add(ui::kUcxEvHelp, &Seen::on, &asked);
  ASSERT_TRUE(item(top, "&Help"));
  item(top, "&Help")->trigger();
  ui->windowObservers.remove(&asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"qzujw"}));
  session->endHelp();

  // The close box hides the pane: its window goes, the component leaves
  // its embedded frame, whose X window goes too; the menu item is unchecked.
  top->close();
  ASSERT_TRUE(waitFor([&] { return debugger->frames().count() == 1; })) << ui->errorAlertText();
  EXPECT_FALSE(session->isShown(w));
  EXPECT_TRUE(waitFor([&] { return x.size(awt).isEmpty(); }));
  EXPECT_FALSE(frameVisible("Debug Console"));
  EXPECT_FALSE(console->isChecked());
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(HostedFrames, ADialogsWindowHasTheDialogsPreferredSize) {
  QAction* brk = item(session->widget(main->window()), "&Break...");
  ASSERT_TRUE(brk && brk->isEnabled());
  brk->trigger();
  ASSERT_TRUE(waitFor([&] { return debugger->frames().count() == 1; })) << ui->errorAlertText();
  const toolkit::Window w = frameWindow(0);
  QWidget* view = frameView(w);
  ASSERT_TRUE(view);
  const std::uint32_t awt = embedded(view);
  ASSERT_NE(awt, 0u);
  const QSize want = preferred(dbg().openFrameWindows[0].component);
  EXPECT_EQ(view->size(), want);
  EXPECT_TRUE(waitFor([&] { return x.size(awt) == want; })) << x.size(awt).width() << "x" << x.size(awt).height();
  EXPECT_FALSE(session->widget(w)->findChild<QAction*>());  // a dialog has no menu
  session->widget(w)->close();
  EXPECT_TRUE(waitFor([&] { return debugger->frames().count() == 0; }));
  EXPECT_TRUE(waitFor([&] { return x.size(awt).isEmpty(); }));
}

}  // namespace
