// The debugger-UI session against our Java debugger UI in the real VM, with
// a recording host in place of the windows.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "javaui/qzuds.h"
#include "javaui/sqzji.h"
#include "session_host.h"

using java::JType;
using java::JValue;
using java::Ref;
using namespace qz;

namespace {

using namespace sessiontest;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.env = &env;
    qzudssetattachpending(false);
  }
  void TearDown() override {
    if (session) {
      EXPECT_EQ(qzudsdestroy(session), 0u);
    }
  }
  void create(bool hostFrames = false) {
    qzudsdesc d;
    d.mask = 0x20 | 0x80;
    d.toolbar = 7;
    d.hostFrames = hostFrames;
    session = qzudscreate(ctx, d);
    ASSERT_TRUE(session) << env.errors().count();
    ASSERT_EQ(ctx.session, session.get());
  }
  // A call on the Java session's model.
  Ref model() {
    JValue m = JValue::result(JType::Object, "quorin/tbz/debugger/ui/DebugUIModel");
    EXPECT_EQ(session->call("getModel", {}, m), 0u);
    return m.object;
  }
  void modelCall(std::string_view method, std::span<const JValue> args = {}) {
    JValue v;
    EXPECT_EQ(session->callOn(model(), method, args, v), 0u) << method;
  }
  // Makes the Java side stop at a client unit's line.
  void stopAt(int line) {
    java::Helper& h = session->helper;
    Ref src, loc, coll, empty;
    ASSERT_EQ(h.findClass("quorin/tbz/debugger/api/DbgSource", src), 0);
    JValue s = JValue::result(JType::Object, "quorin/tbz/debugger/api/DbgSource");
    JValue sargs[] = {JValue::num(2), JValue::str("WORK"), JValue::str("LIB"), JValue::num(0x80), JValue::str("")};
    ASSERT_EQ(h.call(src, {}, "client", sargs, s), 0);
    ASSERT_EQ(h.findClass("quorin/tbz/debugger/api/DbgLocation", loc), 0);
    Ref l;
    JValue largs[] = {JValue::obj("quorin/tbz/debugger/api/DbgSource", s.object), JValue::num(line)};
    ASSERT_EQ(h.newObject(loc, largs, l), 0);
    ASSERT_EQ(h.findClass("java/util/Collections", coll), 0);
    JValue e = JValue::result(JType::Object, "java/util/List");
    ASSERT_EQ(h.call(coll, {}, "emptyList", {}, e), 0);
    JValue args[] = {JValue::obj("quorin/tbz/debugger/api/DbgLocation", l), JValue::obj("java/util/List", e.object),
                     JValue::obj("java/util/List", e.object)};
    modelCall("suspendedAt", args);
  }
  qzudsloc unitLine(int line) {
    qzudsloc l;
    l.name = "WORK";
    l.kind = 2;
    l.moduleName = "LIB";
    l.moduleType = 0x80;
    l.line = line;
    return l;
  }

  common::Env env;
  FakeHost host;
  qzudscontext ctx{env, host};
  std::unique_ptr<qzuds> session;
};

TEST(SessionTables, NamesAndEnablingByState) {
  EXPECT_EQ(qzudsid2name(0x6214), "Break");
  EXPECT_EQ(qzudsid2name(0x6216), "Break On Exception");
  EXPECT_EQ(qzudsid2name(0x6215), "Debug Trigger");
  EXPECT_EQ(qzudsid2name(0x16201), "Debug Console");  // low 16 bits compared
  EXPECT_EQ(qzudsid2name(0x6209), "Globals");
  EXPECT_FALSE(qzudsid2name(0x6210));
  EXPECT_EQ(qzudspanebit("Form Values"), 0x10u);
  EXPECT_EQ(qzudspanebit("Break"), 0u);

  // Rows: state; columns attach, go, into, out, over, run to, stop, pause.
  const std::uint16_t cmds[] = {kCmdAttach, kCmdGo, kCmdInto, kCmdOut, kCmdOver, kCmdRunTo, kCmdStop, kCmdPause};
  struct Row {
    qzudsstate state;
    bool pending;
    const char* on;
  } rows[] = {
      {qzudsstate::Suspended, false, "01111110"}, {qzudsstate::Running, false, "00000011"},
      {qzudsstate::StopOnly, false, "00000010"},  {qzudsstate::None, false, "10000000"},
      {qzudsstate::Listening, false, "10000000"}, {qzudsstate::Listening, true, "00000000"},
      {qzudsstate::Suspended, true, "01111110"},
  };
  for (const Row& r : rows) {
    qzudssetattachpending(r.pending);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(qzudsenabledin(r.state, cmds[i]), r.on[i] == '1') << static_cast<int>(r.state) << " " << i;
  }
  qzudssetattachpending(false);
}

TEST_F(SessionTest, DescriptorSlotsAndMenuReach) {
  create();
  qzudsdesc d;
  d.mask = 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x80;
  d.hostWord = 5;
  d.menuWindow = 8;
  d.toolbar = 9;
  d.state = 3;            // not settable
  d.hostFrames = true;    // create only
  ASSERT_EQ(qzudsset(*session, d), 0u);
  qzudsdesc g;
  g.mask = 0xFF;
  ASSERT_EQ(qzudsget(*session, g), 0u);
  EXPECT_EQ(g.owner, &ctx);
  EXPECT_EQ(g.hostWord, 5u);
  EXPECT_EQ(g.menuWindow, 8u);
  EXPECT_EQ(g.toolbar, 9u);
  EXPECT_EQ(g.state, 0);
  EXPECT_FALSE(g.hostFrames);

  // The tool bar follows even when the focus window has no menu.
  host.menu.clear();
  host.menuFocus = false;
  qzudsenable(*session, kCmdGo, true);
  EXPECT_TRUE(host.menu.empty());
  EXPECT_TRUE(host.toolbar[kCmdGo]);
}

TEST_F(SessionTest, ListenAndPanesThroughJavaEvents) {
  create();
  EXPECT_TRUE(host.menu[kCmdAttach]);
  EXPECT_FALSE(host.menu[kCmdGo]);
  std::string h, p;
  ASSERT_EQ(qzudslisten(*session, h, p), 0u);
  EXPECT_EQ(h, "127.0.0.1");
  EXPECT_GT(std::stoi(p), 0);
  EXPECT_EQ(session->state, qzudsstate::Listening);
  std::string h2, p2;
  ASSERT_EQ(qzudslisten(*session, h2, p2), 0u);  // a second listen keeps the listener
  EXPECT_EQ(p2, p);

  // Two pane toggles queue two events; one is handled per run of the
  // handler, in order, and the signal is down after the last.
  ASSERT_EQ(qzudstoggle(*session, "Stack"), 0u);
  ASSERT_EQ(qzudstoggle(*session, "Watch"), 0u);
  EXPECT_EQ(session->queue->size(), 2u);
  EXPECT_EQ(host.pump(), 2);
  EXPECT_FALSE(host.signal->raised);
  EXPECT_EQ(session->paneBits, 0x2u | 0x8u);
  EXPECT_EQ(session->openFrameNames, (std::vector<std::string>{"Stack", "Watch"}));
  EXPECT_TRUE(host.checks[0x6202]);

  // Hiding: event 4 clears the mark; event 2 would keep it.
  ASSERT_EQ(qzudstoggle(*session, "Stack"), 0u);
  host.pump();
  EXPECT_EQ(session->paneBits, 0x8u);
  EXPECT_FALSE(host.checks[0x6202]);
  EXPECT_EQ(session->openFrameNames, std::vector<std::string>{"Watch"});
  qzudspost(*session, {2, "Watch"});
  host.pump();
  EXPECT_EQ(session->paneBits, 0x8u);
  EXPECT_TRUE(session->openFrameNames.empty());

  // A pane the Java side does not know: its exception is a reported failure.
  EXPECT_EQ(qzudstoggle(*session, "Nothing"), kSqzjiFailed);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "10");
  env.errors().clear();
  // Dialogs: open shows the frame (event 8), close hides it (event 9).
  ASSERT_EQ(qzudsopen(*session, *qzudsid2name(0x6214)), 0u);
  host.pump();
  EXPECT_EQ(session->openFrameNames, std::vector<std::string>{"Break"});
  ASSERT_EQ(qzudsclose(*session, "Break"), 0u);
  host.pump();
  EXPECT_TRUE(session->openFrameNames.empty());
}

// Sends one announcement line to the listener's port.
void announce(int port, const std::string& line) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd);
}

TEST_F(SessionTest, OnlyAnAnnouncementWithTheTokenGivesAProgramToAttachTo) {
  create();
  std::string h, p;
  ASSERT_EQ(qzudslisten(*session, h, p), 0u);
  JValue token = JValue::result(JType::Text);
  ASSERT_EQ(session->call("getToken", {}, token), 0u);
  EXPECT_EQ(token.text.size(), 48u);
  // The Java side's reason, as the failure's coded error carries it.
  auto attachError = [&] {
    env.errors().clear();
    EXPECT_NE(qzudsattach(*session), 0u);
    const common::ErrorEntry* e = env.errors().entry(-1);
    return e && e->args.size() > 1 ? e->args[1] : std::string();
  };
  // A wrong token, a bad port, an overlong line: nothing to attach to.
  announce(std::stoi(p), "ATTACH " + std::string(48, '0') + " 5 abcdef0123456789\n");
  announce(std::stoi(p), "ATTACH " + token.text + " 70000 abcdef0123456789\n");
  announce(std::stoi(p), "ATTACH " + token.text + " 5 " + std::string(300, 'a') + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(attachError().find("no program has announced"), std::string::npos);
  // The right token: attach now tries the announced (closed) port.
  announce(std::stoi(p), "ATTACH " + token.text + " 1 abcdef0123456789\n");
  std::string why;
  for (int i = 0; i < 50 && (why = attachError()).find("no program") != std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(why.find("Connect"), std::string::npos) << why;
}

TEST_F(SessionTest, StopShowsTheShiftedLineAndExitReenablesAttach) {
  create();
  host.editor.leading = 3;  // the unit's leading text has three line breaks
  int hookReasons = 0;
  qzudsdesc d;
  d.mask = 0x4;
  d.hook = [&](qzuds&, int reason) { hookReasons = hookReasons * 10 + reason; };
  qzudsset(*session, d);

  // A breakpoint toggled at editor line 7 goes to Java as line 10.
  bool set = false;
  ASSERT_EQ(qzudsbreak(*session, unitLine(10), set), 0u);
  EXPECT_TRUE(set);
  host.pump();
  EXPECT_EQ(host.calls.back(), "refresh");
  FakeEditor drawn;
  ASSERT_EQ(qzudsdbreaks(*session, unitLine(3), drawn), 0u);  // line 3: the leading text's count
  EXPECT_EQ(drawn.marks, (std::map<int, unsigned>{{7, kMarkBreak}}));
  // Another unit has none: the margin stays clear.
  qzudsloc other = unitLine(0);
  other.name = "OTHER";
  FakeEditor none;
  ASSERT_EQ(qzudsdbreaks(*session, other, none), 0u);
  EXPECT_TRUE(none.marks.empty());

  // Attach asked with no program announced fails with the Java side's
  // reason and leaves Attach usable; so does a malformed address.
  EXPECT_NE(qzudsattach(*session), 0u);
  ASSERT_NE(env.errors().entry(-1), nullptr);
  EXPECT_EQ(env.errors().entry(-1)->code, kSqzjiFailed);
  EXPECT_EQ(env.errors().entry(-1)->args.at(1), ": no program has announced itself to attach to");
  env.errors().clear();
  EXPECT_FALSE(qzudsattachpending());
  EXPECT_TRUE(host.menu[kCmdAttach]);
  for (auto [address, token, why] : {std::tuple{"127.0.0.1", "00ff00ff00ff00ff", "the address is HOST:PORT"},
                                     std::tuple{"127.0.0.1:99999", "00ff00ff00ff00ff", "the port is a number"},
                                     std::tuple{"127.0.0.1:4000", "not hex", "the token is"},
                                     std::tuple{"10.1.2.3:4000", "00ff00ff00ff00ff", "must run on this machine"}}) {
    // The reason alone, not the helper's status.
    EXPECT_EQ(qzudsattachto(*session, address, token), kQzudsNotAttached) << address;
    ASSERT_NE(env.errors().entry(-1), nullptr);
    EXPECT_EQ(env.errors().entry(-1)->code, kQzudsNotAttached);
    ASSERT_EQ(env.errors().entry(-1)->args.size(), 1u);
    EXPECT_NE(env.errors().entry(-1)->args[0].find(why), std::string::npos) << env.errors().entry(-1)->args[0];
    env.errors().clear();
    EXPECT_TRUE(host.menu[kCmdAttach]);
  }

  // Stop at line 10: the console pane is toggled on first, the editor opens
  // at line 7 with the current-line mark, go and the steps are enabled.
  stopAt(10);
  host.pump();
  EXPECT_EQ(session->state, qzudsstate::Suspended);
  EXPECT_EQ(host.editor.caret, 7);
  EXPECT_EQ(host.editor.marks[7], kMarkCurrent);
  EXPECT_TRUE(host.menu[kCmdGo] && host.menu[kCmdInto] && host.menu[kCmdOver] && host.menu[kCmdOut]);
  EXPECT_FALSE(host.menu[kCmdPause]);
  EXPECT_EQ(session->paneBits & 0x1, 0x1u);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh", "activate"}));
  EXPECT_EQ(hookReasons, 2);
  bool onStack = true;
  ASSERT_EQ(qzudsisStoredPuOnStack(*session, "SCOTT", "PKG", onStack), 0u);
  EXPECT_FALSE(onStack);

  // A second stop with the console shown does not toggle it again.
  stopAt(12);
  host.pump();
  EXPECT_EQ(session->paneBits & 0x1, 0x1u);
  EXPECT_EQ(host.editor.caret, 9);

  // Resumed (7): the mark goes; exited (6): attach is enabled again.
  modelCall("resumed");
  host.pump();
  EXPECT_EQ(host.editor.marks[9], 0u);
  EXPECT_EQ(session->state, qzudsstate::Running);
  modelCall("exited");
  host.pump();
  EXPECT_EQ(session->state, qzudsstate::None);
  EXPECT_FALSE(qzudsattachpending());
  EXPECT_TRUE(host.menu[kCmdAttach]);
  EXPECT_FALSE(host.menu[kCmdGo]);
  EXPECT_EQ(hookReasons, 2234);
  EXPECT_EQ(host.printed, 0);
}

TEST_F(SessionTest, UntrustedOrUnknownEventsDoNoHarm) {
  create();
  qzudspost(*session, {0x63, std::nullopt});     // unknown number
  qzudspost(*session, {3, std::nullopt});        // an argument event without its text
  qzudspost(*session, {0x11, "65"});             // a key
  qzudspost(*session, {0x11, "6x"});             // not a number: nothing
  qzudspost(*session, {0x10, std::nullopt});
  qzudspost(*session, {0xF, std::nullopt});
  qzudspost(*session, {0xE, std::nullopt});      // no breakpoint location: nothing opens
  qzudspost(*session, {0x15, "disk full"});      // a message for the user
  EXPECT_EQ(host.pump(), 8);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"key 65", "next", "close"}));
  EXPECT_FALSE(host.editorOpen);
  EXPECT_EQ(host.printed, 1);
  EXPECT_EQ(host.printedCodes, std::vector<common::MsgCode>{kQzpxcJavaMessage});
  // An empty queue's handler run only resets the signal.
  host.signal->raise();
  EXPECT_EQ(host.pump(), 1);
  // A hide event in state 0 clears a pending attach.
  qzudssetattachpending(true);
  qzudspost(*session, {9, "Stack"});
  host.pump();
  EXPECT_FALSE(qzudsattachpending());
}

TEST_F(SessionTest, HostedFramesOpenCloseAndUserClose) {
  create(true);
  ASSERT_EQ(qzudstoggle(*session, "Debug Console"), 0u);
  host.pump();
  ASSERT_EQ(session->openFrameWindows.size(), 1u);
  EXPECT_EQ(host.calls.back(), "open Debug Console console");
  std::uintptr_t w = session->openFrameWindows[0].window;
  // The user closes the window: the Java side is asked to hide the pane and
  // answers with event 4, which closes the window.
  host.windows.at(w)(w);
  host.pump();
  EXPECT_TRUE(session->openFrameWindows.empty());
  EXPECT_EQ(host.calls.back(), "closewin " + std::to_string(w));
  EXPECT_EQ(session->paneBits, 0u);
  ASSERT_EQ(qzudsopen(*session, "Debug Trigger"), 0u);
  host.pump();
  EXPECT_EQ(host.calls.back(), "open Debug Trigger dialog");
}

TEST_F(SessionTest, DestroyUnregistersBeforeReleasing) {
  create();
  Ref manager = session->eventManager;
  java::Helper other;
  ASSERT_EQ(other.start(), 0);
  Ref cls;
  ASSERT_EQ(other.objectClass(manager, cls), 0);
  ASSERT_EQ(qzudsdestroy(session), 0u);
  EXPECT_EQ(ctx.session, nullptr);
  // The Java side posts after the destroy: nothing reaches the freed record.
  JValue args[] = {JValue::num(1), JValue::str("")};
  JValue v;
  EXPECT_EQ(other.call(cls, manager, "post", args, v), 0);
}

}  // namespace
