// The host window of a debugger UI frame, with our Java component (headless)
// and a stand-in toolkit window.
#include <gtest/gtest.h>

#include "javaui/qzujw.h"
#include "javaui/sqzji.h"
#include "session_host.h"

using namespace qz;
using java::JType;
using java::JValue;

namespace {

struct FakeToolkit : qzujwtoolkit {
  WindowSpec spec;
  int created = 0, destroyed = 0;
  std::vector<std::uint16_t> menus;
  std::vector<common::MsgCode> helps;
  common::MsgCode menuAnswer = 0;
  std::uintptr_t createWindow(const WindowSpec& s, const java::Ref&) override {
    spec = s;
    return static_cast<std::uintptr_t>(++created + 500);
  }
  std::uint64_t nativeId = 0;  // 0: the window has nothing to embed in
  std::uint64_t hostId(std::uintptr_t) override { return nativeId; }
  void destroyWindow(std::uintptr_t) override { ++destroyed; }
  void help(common::MsgCode id) override { helps.push_back(id); }
  common::MsgCode menuCommand(std::uint16_t id, std::uintptr_t) override {
    menus.push_back(id);
    return menuAnswer;
  }
};

bool frameVisible(qzuds& s, std::string_view name) {
  JValue m = JValue::result(JType::Object, "quorin/tbz/debugger/ui/DebugUIModel");
  EXPECT_EQ(s.call("getModel", {}, m), 0u);
  JValue arg[] = {JValue::str(name)};
  JValue r = JValue::result(JType::Boolean);
  EXPECT_EQ(s.callOn(m.object, "isFrameVisible", arg, r), 0u);
  return r.number != 0;
}

TEST(HostWindow, HostsTheComponentForwardsMenusAndReleasesAtClose) {
  sessiontest::Rig rig(true);
  qzuds& s = *rig.session;
  JValue c = JValue::result(JType::Object, "quorin/tbz/debugger/ui/UIJVComponent");
  JValue name[] = {JValue::str("Break")};
  ASSERT_EQ(s.call("getUIJVComponent", name, c), 0u);
  ASSERT_TRUE(c.object);

  FakeToolkit tk;
  qzujwdesc d;
  d.component = c.object;
  d.title = "Break";
  d.dialog = true;
  auto w = qzujwopen(s, tk, d);
  ASSERT_TRUE(w);
  EXPECT_EQ(tk.spec.width, 360);  // the component's preferred size
  EXPECT_EQ(tk.spec.height, 160);
  EXPECT_TRUE(tk.spec.dialog);
  EXPECT_EQ(tk.spec.title, "Break");

  // Help shows the window's own topic; other commands go to the dispatcher.
  w->menu(kCmdHelp);
  w->menu(0x6031);
  EXPECT_EQ(tk.helps, std::vector<common::MsgCode>{kQzujwIdentity});
  EXPECT_EQ(tk.menus, std::vector<std::uint16_t>{0x6031});
  // Activation reaches the component (the model shows the frame).
  w->activated(true);
  EXPECT_TRUE(frameVisible(s, "Break"));
  // Without a close hook the close box closes: the component is released.
  w->closeBox();
  EXPECT_EQ(tk.destroyed, 1);
  EXPECT_FALSE(w->component());
  EXPECT_FALSE(frameVisible(s, "Break"));
  EXPECT_EQ(rig.host.printed, 0);

  // By class path: a new component; a missing class is reported with its path.
  qzujwdesc byPath;
  byPath.classPath = "java/lang/Object";
  EXPECT_EQ(qzujwopen(s, tk, byPath), nullptr);  // no getSize: a reported failure
  EXPECT_EQ(rig.env.errors().last(), kSqzjiFailed);
  rig.env.errors().clear();
  byPath.classPath = "quorin/tbz/NoSuchFrame";
  EXPECT_EQ(qzujwopen(s, tk, byPath), nullptr);
  EXPECT_EQ(rig.env.errors().last(), kQzujwNoClass);
  rig.env.errors().clear();
  EXPECT_EQ(qzujwopen(s, tk, qzujwdesc{}), nullptr);
  EXPECT_EQ(rig.env.errors().last(), kQzujwNoComponent);
}

TEST(HostWindow, AComponentThatCannotBeEmbeddedTakesItsWindowDown) {
  // Headless, the component has nothing to put into the window's view: the
  // window would stay empty, so it goes again and the reason is reported.
  sessiontest::Rig rig(true);
  qzuds& s = *rig.session;
  JValue c = JValue::result(JType::Object, "quorin/tbz/debugger/ui/UIJVComponent");
  JValue name[] = {JValue::str("Stack")};
  ASSERT_EQ(s.call("getUIJVComponent", name, c), 0u);
  FakeToolkit tk;
  tk.nativeId = 0x400007;
  qzujwdesc d;
  d.component = c.object;
  EXPECT_EQ(qzujwopen(s, tk, d), nullptr);
  EXPECT_EQ(tk.created, 1);
  EXPECT_EQ(tk.destroyed, 1);
  EXPECT_EQ(rig.env.errors().last(), kSqzjiFailed);
}

TEST(HostWindow, NothingWithoutHostFrames) {
  sessiontest::Rig rig(false);
  FakeToolkit tk;
  qzujwdesc d;
  d.classPath = "quorin/tbz/debugger/ui/DebugUISession";
  EXPECT_EQ(qzujwopen(*rig.session, tk, d), nullptr);
  EXPECT_EQ(rig.env.errors().count(), 0);
  EXPECT_EQ(tk.created, 0);
}

}  // namespace
