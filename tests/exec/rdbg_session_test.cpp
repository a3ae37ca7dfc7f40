// The remote-debugger session on real runs, driven through the natives'
// C++ entry points by a scripted front end: breakpoints (moved, by
// exception), the stack over nested runs, frame values and windows,
// packages, watches, assignment, steps, pause and abort, handles of earlier
// stops, and mode 3.
#include <atomic>
#include <functional>
#include <thread>

#include "exec/fuzz/rdbg_frontend.h"
#include "exec/qzbcx.h"
#include "exec/qzbfo.h"
#include "exec/qzbhd.h"
#include "exec/qzbnm.h"
#include "exec/qzbst.h"
#include "exec/qzbvl.h"
#include "exec/qzpxc.h"
#include "units/qzpep.h"
#include "units/qzppu.h"
#include "exec_fixture.h"
#include "rdbg_reader.h"

namespace {

using namespace qz;
using rdbgfx::Reader;

// Debugs small compiled programs from the inside. A test opens a session, queues lambdas on the
// scripted front end as packets or stops, then runs a unit. While the program is held, the lambdas
// call the natives with the session's handle and decode the returned bytes with Reader. State that
// must outlast one lambda lives in the fixture or in locals captured by reference. Expected line
// numbers and values come from the unit texts below, so moving a line in a text moves the
// expectations too.
constexpr const char* kSpec =
    "PACKAGE pkg IS\n"
    "  PROCEDURE bump;\n"
    "END pkg;";
constexpr const char* kBody =
    "PACKAGE BODY pkg IS\n"            // 1
    "  counter NUMBER := 0;\n"         // 2
    "  PROCEDURE bump IS\n"            // 3
    "  BEGIN\n"                        // 4
    "    counter := counter + 1;\n"    // 5
    "  END;\n"                         // 6
    "END pkg;";
constexpr const char* kWork =
    "PROCEDURE work(p_id IN NUMBER) IS\n"                               // 1
    "  TYPE rec_t IS RECORD (a NUMBER, b VARCHAR2(10));\n"              // 2
    "  TYPE tab_t IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"           // 3
    "  r rec_t;\n"                                                      // 4
    "  t tab_t;\n"                                                      // 5
    "  n NUMBER := 0;\n"                                                // 6
    "BEGIN\n"                                                           // 7
    "  r.a := 1;\n"                                                     // 8
    "  r.b := 'x';\n"                                                   // 9
    "  FOR i IN 1..25 LOOP\n"                                           // 10
    "    t(i) := i * 2;\n"                                              // 11
    "  END LOOP;\n"                                                     // 12
    "  -- the package\n"                                                // 13
    "  pkg.bump;\n"                                                     // 14
    "  n := n + 1;\n"                                                   // 15
    "  n := n / 0;\n"                                                   // 16
    "END;";
// Has no exit of its own: a run ends only by an abort or by a stop handed back to the caller.
constexpr const char* kLoop =
    "PROCEDURE spin IS\n"    // 1
    "  k NUMBER := 0;\n"     // 2
    "BEGIN\n"                // 3
    "  LOOP\n"               // 4
    "    k := k + 1;\n"      // 5
    "  END LOOP;\n"          // 6
    "END;";

using Script = rdbgsx::ScriptedFrontEnd;

// Holds one session at a time. The helpers pass h to the natives, so open must come first: with h
// still 0 a native returns neither an error nor bytes, and the helpers that decode bytes fail.
class RdbgSession : public execfx::ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    // The specification comes first because the body and WORK both refer to it.
    spec = compiled(kSpec);
    body = compiled(kBody);
    work = compiled(kWork);
    spin = compiled(kLoop);
  }
  void TearDown() override {
    // The session is attached to the base fixture's context, so it has to go before the base tears
    // down. Tests that opened none, or gave theirs up already, skip this.
    if (bcx) {
      EXPECT_EQ(qzbcxdestroy(env, std::move(bcx)), 0u);
    }
    ExecTest::TearDown();
  }
  Script& open(int mode, qzbcxcallbacks callbacks = {}) {
    // Ownership moves into the session, so a reference is taken first. It is good only as long as
    // the session keeps the front end.
    auto s = std::make_unique<Script>();
    Script& ref = *s;
    bcx = rdbgsx::attach(env, *cx, mode, std::move(s), std::move(callbacks));
    EXPECT_NE(bcx, nullptr);
    h = bcx ? bcx->handle : 0;
    return ref;
  }
  // Results the tests rely on: 0 for a run to its end, 1 for a stop left to the interpreter, 2 for
  // an unhandled exception or an abort, and -1 here when the unit could not be prepared.
  int run(qzppu* unit) {
    qzpxc* xc = prepared(unit);
    return xc ? qzpxcrun(env, *xc) : -1;
  }
  // WORK(7) run to its end: its run result, -1 when it could not start.
  int runWork() {
    qzpxcattrs a;
    qzpxc* xc = qzpxccreate(env, *cx, a);
    // Becomes P_ID, which the first stop reads back as the text 7.
    const engine::vm::Value args[] = {engine::vm::Value::integer(7)};
    if (!xc || qzpxcinit(env, *xc, *work, args) != 0) {
      ADD_FAILURE() << top();
      return -1;
    }
    return qzpxcrun(env, *xc);
  }
  // For natives that must answer with bytes. A failure is recorded and an empty vector returned,
  // so the caller goes on without reading an empty optional.
  static std::vector<std::uint8_t> ok(const qzbnmresult& r) {
    EXPECT_FALSE(r.thrown) << r.message.value_or("(no message)");
    EXPECT_TRUE(r.bytes.has_value());
    return r.bytes.value_or(std::vector<std::uint8_t>{});
  }
  // For natives that succeed without an answer. It checks only for a throw, so a call on a zero
  // handle would pass as well.
  static void done(const qzbnmresult& r) { EXPECT_FALSE(r.thrown) << r.message.value_or("(no message)"); }
  // Hands back the unchecked result, because callers expect success in some places and a refusal
  // in others.
  qzbnmresult breakLine(int action, std::string_view unit, std::uint32_t type, int line) {
    return qzbnmmanageBreakLine(h, action, unit, static_cast<std::int32_t>(type), std::nullopt, std::nullopt,
                                std::nullopt, 2, line);
  }
  // Frame 0 is the innermost. The check on done makes leftover bytes a failure, so a change in the
  // encoding shows up here.
  std::vector<rdbgfx::Location> stack() {
    const auto b = ok(qzbnmgetStack(h));
    Reader r(b);
    auto s = r.stack();
    EXPECT_TRUE(r.done());
    return s;
  }
  // Frames are numbered as in stack, from 0 at the innermost; kind picks locals or parameters.
  std::vector<rdbgfx::Value> values(int kind, int frame) {
    const auto b = ok(qzbnmgetFrameValues(h, kind, frame));
    Reader r(b);
    auto v = r.values();
    EXPECT_TRUE(r.done());
    return v;
  }
  // An expression that cannot be evaluated does not throw: it comes back with the text ###### and
  // flag 1.
  rdbgfx::Value watch(int frame, std::string_view expression) {
    const auto b = ok(qzbnmgetWatchValue(h, frame, expression));
    Reader r(b);
    auto v = r.value();
    EXPECT_TRUE(r.done());
    return v;
  }

  // The image test destroys work and puts a decoded unit in its place, so runWork always uses
  // whatever this pointer holds at the time.
  qzppu *spec = nullptr, *body = nullptr, *work = nullptr, *spin = nullptr;
  std::unique_ptr<qzbcx> bcx;
  std::int64_t h = 0;
};

TEST_F(RdbgSession, BreakpointsStackValuesWatchesAndSteps) {
  qzbcxcallbacks cb;
  cb.readHost = [](common::Env&, qzbcx&, std::string_view name, std::string& value) -> common::MsgCode {
    // Only the upper-case name is accepted, so the later watch on :p_host also shows that the name
    // is folded before the host is asked.
    if (name != ":P_HOST") return 1;
    value = "from the host";
    return 0;
  };
  Script& fe = open(kQzbcxServer, std::move(cb));
  // Declared outside the lambdas so that the handle taken at the first stop can be tried again at
  // a later one, where it must be refused.
  std::int64_t table = 0;
  fe.packets.push_back([&] {
    // Line 13 carries no code: the breakpoint moves to 14.
    done(breakLine(kQzbnmCreate, "WORK", kQzppuProcedureBody, 13));
    EXPECT_EQ(fe.altered, 1);
    const auto b = ok(qzbnmgetAlteredBpInfo(h));
    Reader r(b);
    const auto loc = r.location();
    EXPECT_EQ(loc.unit, "WORK");
    EXPECT_EQ(loc.line, 14u);
    // After the place where the breakpoint now stands, the notice carries the line that was asked
    // for.
    EXPECT_EQ(r.u4(), 13u);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(qzbnmgetAlteredBpInfo(h).thrown) << "a notice is fetched once";
    // Asked again at 13 (where it stood) or at 14: the same breakpoint.
    EXPECT_TRUE(breakLine(kQzbnmCreate, "WORK", kQzppuProcedureBody, 14).thrown);
    done(qzbnmmanageBreakException(h, kQzbnmCreateException, 1476));
    EXPECT_TRUE(qzbnmmanageBreakException(h, kQzbnmCreateException, 1476).thrown);
  });
  fe.stops.push_back([&] {  // at line 14
    const auto s = stack();
    // A failed ASSERT leaves only this lambda, not the test: the program goes on, without the step
    // that the lambda would have set at its end.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].unit, "WORK");
    EXPECT_EQ(s[0].line, 14u);
    EXPECT_EQ(s[0].type, kQzppuProcedureBody);
    const auto locals = values(kQzbfrLocals, 0);
    const rdbgfx::Value* r = rdbgfx::find(locals, "R");
    const rdbgfx::Value* t = rdbgfx::find(locals, "T");
    ASSERT_TRUE(r && t);
    EXPECT_EQ(r->kind, 5);
    ASSERT_EQ(r->children.size(), 2u);
    EXPECT_EQ(r->children[1].text, "x");
    EXPECT_EQ(t->kind, 7);
    // The total counts the whole collection, while only the first ten elements travel with the
    // value.
    EXPECT_EQ(t->total, 25u);
    EXPECT_EQ(t->children.size(), 10u);
    table = t->handle;
    const auto params = values(kQzbfrParameters, 0);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].name, "P_ID");
    EXPECT_EQ(params[0].flag, 1);
    EXPECT_EQ(params[0].text, "7");
    // Elements 10 to 19 (keys 11 to 20).
    const auto b = ok(qzbnmgetTableValues(h, table, 10, 10));
    Reader w(b);
    const auto window = w.values();
    EXPECT_TRUE(w.done());
    ASSERT_EQ(window.size(), 10u);
    EXPECT_EQ(window.front().name, "(11)");
    // Positions count from 0 and keys from 1: position 10 is key 11, which holds 11 * 2 = 22, and
    // position 19 is key 20 with 40.
    EXPECT_EQ(window.front().text, "22");
    EXPECT_EQ(window.back().text, "40");
    // Elements read on request keep their handles when asked for again.
    const auto again = ok(qzbnmgetTableValues(h, table, 5, 10));
    Reader a(again);
    const auto overlap = a.values();
    ASSERT_EQ(overlap.size(), 10u);
    EXPECT_EQ(overlap[5].name, "(11)");
    // This window starts at position 5, so its index 5 is position 10, the first of the earlier
    // window, and its index 9 is position 14, the earlier index 4.
    EXPECT_EQ(overlap[5].handle, window.front().handle);
    EXPECT_EQ(overlap[9].handle, window[4].handle);
    // 20 + 6 passes the total of 25: the request is refused, not cut short.
    EXPECT_TRUE(qzbnmgetTableValues(h, table, 20, 6).thrown);
    EXPECT_TRUE(qzbnmgetFrameValues(h, kQzbfrLocals, 1).thrown) << "one frame only";
    EXPECT_TRUE(qzbnmgetTableValues(h, table ^ 0x00100000, 0, 1).thrown) << "forged";
    // The low 32 bits are unchanged here, so a lookup that ignored the upper half would wrongly
    // accept it.
    EXPECT_TRUE(qzbnmgetTableValues(h, table + (std::int64_t{1} << 32), 0, 1).thrown) << "high word";
    // Zero does nothing and throws nothing.
    const qzbnmresult zero = qzbnmgetTableValues(h, 0, 0, 1);
    EXPECT_FALSE(zero.thrown);
    EXPECT_FALSE(zero.bytes);
    // The package is not instantiated yet: its variable cannot be read.
    const auto early = watch(0, "pkg.counter");
    EXPECT_EQ(early.text, "######");
    EXPECT_EQ(early.flag, 1);
    const auto host = watch(0, ":p_host");
    EXPECT_EQ(host.name, ":P_HOST");
    EXPECT_EQ(host.text, "from the host");
    const auto missing = watch(0, "nothing_here");
    EXPECT_EQ(missing.flag, 1);
    EXPECT_EQ(missing.text, "######");
    done(qzbnmsetFrameValue(h, 0, "n := 41;"));
    EXPECT_EQ(watch(0, "n").text, "41");
    EXPECT_TRUE(qzbnmsetFrameValue(h, 0, "n := 'not a number';").thrown);
    done(qzbnmsetStepAction(h, 1));  // into pkg.bump
  });
  fe.packets.push_back([] {});
  fe.stops.push_back([&] {  // the package's initialisation comes first
    const auto s = stack();
    // The initialisation runs as a frame of its own above WORK, which still waits at its call.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].unit, "PKG");
    EXPECT_EQ(s[0].type, kQzppuPackageBody);
    EXPECT_EQ(s[0].line, 2u);
    done(qzbnmsetStepAction(h, 1));
  });
  fe.stops.push_back([&] {  // the initialisation done, back at the call
    const auto s = stack();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].line, 14u);
    done(qzbnmsetStepAction(h, 1));
  });
  fe.stops.push_back([&] {  // in PKG.BUMP
    const auto s = stack();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].unit, "PKG");
    EXPECT_EQ(s[0].type, kQzppuPackageBody);
    // The unit name gives only the package; the secondary name tells which subprogram is running.
    EXPECT_EQ(s[0].secondary, "PKG.BUMP");
    EXPECT_EQ(s[0].line, 5u);
    EXPECT_EQ(s[1].line, 14u);
    // The first stop's records are gone.
    EXPECT_TRUE(qzbnmgetTableValues(h, table, 0, 1).thrown) << "stale";
    done(qzbnmsetStepAction(h, 3));  // out
  });
  fe.packets.push_back([] {});
  fe.stops.push_back([&] {  // back in WORK
    const auto s = stack();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].line, 15u);
    // Readable now that the package is instantiated, and 1 after a single call to bump.
    EXPECT_EQ(watch(0, "PKG.COUNTER").text, "1");
    done(qzbnmsetStepAction(h, 2));  // over
  });
  fe.packets.push_back([] {});
  fe.stops.push_back([&] {
    EXPECT_EQ(stack().at(0).line, 16u);
    EXPECT_EQ(watch(0, "N").text, "42");
    // The steps used are 1 into, 2 over and 3 out. The refused 4 sets no step, so the next stop
    // comes from the exception breakpoint alone.
    EXPECT_TRUE(qzbnmsetStepAction(h, 4).thrown);
  });
  fe.packets.push_back([] {});
  fe.stops.push_back([&] {  // the exception breakpoint
    const auto s = stack();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].exception, 1476u);
    EXPECT_EQ(s[0].line, 16u);
  });
  EXPECT_EQ(runWork(), 2) << "ends with the unhandled exception";
  EXPECT_EQ(fe.suspendedCalls, 7);
  EXPECT_GE(fe.packetCalls, 1);
  env.errors().clear();
}

// A package's collections come in windows as a frame's do: the first ten
// with the values, the others read from the program when asked for (an
// element assigned in between shows its new value).
TEST_F(RdbgSession, PackageValuesReadCollectionsInWindows) {
  // Must be compiled before FILL, which refers to it. The collection inside a record checks that
  // windows also work on a nested value.
  compiled(
      "PACKAGE lists IS\n"
      "  TYPE tab_t IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
      "  TYPE holder_t IS RECORD (id NUMBER, items tab_t);\n"
      "  big tab_t;\n"
      "  holder holder_t;\n"
      "END lists;");
  qzppu* fill = compiled(
      "PROCEDURE fill IS\n"                                                              // 1
      "BEGIN\n"                                                                          // 2
      "  FOR i IN 1..25 LOOP lists.big(i) := i * 3; lists.holder.items(i) := i; END LOOP;\n"  // 3
      "  NULL;\n"                                                                        // 4
      "END;");
  Script& fe = open(kQzbcxServer);
  fe.packets.push_back([&] { done(breakLine(kQzbnmCreate, "FILL", kQzppuProcedureBody, 4)); });
  fe.stops.push_back([&] {
    const auto list = ok(qzbnmgetPackages(h, 0));
    Reader r(list);
    std::int64_t lists = 0;
    // Also ends when the bytes run out, so a count that is too high does not read past the buffer.
    for (std::uint32_t n = r.u4(); n > 0 && !r.done(); --n) {
      const std::int64_t handle = r.handle();
      // The fields not needed are still read, in order, to reach the next entry.
      r.u1();
      const std::string name = r.str();
      r.str();
      r.str();
      if (name == "LISTS") lists = handle;
    }
    EXPECT_TRUE(r.done());
    ASSERT_NE(lists, 0);
    const auto b = ok(qzbnmgetPackageValues(h, lists));
    Reader v(b);
    const auto values = v.values();
    EXPECT_TRUE(v.done());
    const rdbgfx::Value* big = rdbgfx::find(values, "BIG");
    const rdbgfx::Value* holder = rdbgfx::find(values, "HOLDER");
    ASSERT_TRUE(big && holder);
    EXPECT_EQ(big->total, 25u);
    ASSERT_EQ(big->children.size(), 10u);
    EXPECT_EQ(big->children[9].text, "30");
    const rdbgfx::Value* items = rdbgfx::find(holder->children, "ITEMS");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->total, 25u);
    // Made after the values were fetched, so the window below must read the program again: key 15
    // has to show 99, not the earlier 45.
    done(qzbnmsetPackageValue(h, lists, "big(15) := 99;"));
    struct Case {
      std::int64_t value;
      int first, count;
      std::vector<std::string> texts;
    };
    // Position 12 is key 13, so the first window holds 13 * 3 = 39, then 42, the assigned 99, and
    // 16 * 3 = 48. The last asks for nothing right at the end, which is allowed.
    const Case windows[] = {
        {big->handle, 12, 4, {"39", "42", "99", "48"}},
        {items->handle, 20, 5, {"21", "22", "23", "24", "25"}},
        {items->handle, 25, 0, {}},
    };
    for (const Case& c : windows) {
      const auto w = ok(qzbnmgetTableValues(h, c.value, c.first, c.count));
      Reader wr(w);
      std::vector<std::string> texts;
      for (const rdbgfx::Value& e : wr.values()) texts.push_back(e.text.value_or("(none)"));
      EXPECT_TRUE(wr.done());
      EXPECT_EQ(texts, c.texts) << c.first;
    }
    EXPECT_TRUE(qzbnmgetTableValues(h, big->handle, 20, 6).thrown);
    // A start of 25 with no elements is accepted above; 26 lies beyond the end and is refused even
    // for a count of zero.
    EXPECT_TRUE(qzbnmgetTableValues(h, items->handle, 26, 0).thrown);
  });
  EXPECT_EQ(run(fill), 0) << top();
  EXPECT_EQ(fe.suspendedCalls, 1);
}

// A unit kept as its compiled image alone stops at its lines for the
// remote debugger. The image's debugger tables show its variables; an image
// stripped of them still stops, with none to show.
TEST_F(RdbgSession, ImageCodeStopsAndShowsVariablesFromItsTables) {
  // The order matters: the second pass encodes the unit decoded in the first, which must still
  // have its tables for the stripping to remove.
  for (const bool strip : {false, true}) {
    SCOPED_TRACE(strip ? "stripped" : "with tables");
    const std::uint32_t options = 0x20000 | (strip ? 0x40000 : 0);
    // Encoded before the unit is destroyed, since the unit is the source. The decoded image then
    // takes its place for runWork.
    auto form = qzpepsencode(env, *work, {0xc0000000u, options, 0}, true);
    ASSERT_TRUE(form) << top();
    ASSERT_EQ(qzppudestroy(env, work), 0u);
    work = qzpepdecode(env, *cx, nullptr, *form, {0x40000000u, 0, 0});
    ASSERT_NE(work, nullptr) << top();
    ASSERT_TRUE(qzppuimageonly(*work));
    Script& fe = open(kQzbcxServer);
    fe.packets.push_back([&] { done(breakLine(kQzbnmCreate, "WORK", kQzppuProcedureBody, 15)); });
    fe.stops.push_back([&] {
      const auto s = stack();
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s[0].unit, "WORK");
      EXPECT_EQ(s[0].line, 15u);
      EXPECT_EQ(s[0].type, kQzppuProcedureBody);
      const auto locals = values(kQzbfrLocals, 0);
      const rdbgfx::Value* n = rdbgfx::find(locals, "N");
      if (strip) {
        EXPECT_EQ(n, nullptr);
      } else {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->text, "0");
      }
    });
    EXPECT_EQ(runWork(), 2) << "ends with the unhandled exception";
    EXPECT_EQ(fe.suspendedCalls, 1);
    // The expected failure leaves its errors pending; they must not carry over into the next pass.
    env.errors().clear();
    EXPECT_EQ(qzbcxdestroy(env, std::move(bcx)), 0u);
  }
}

TEST_F(RdbgSession, NativesOnlyWhileStoppedAndForTheirSession) {
  open(kQzbcxServer);
  // Outside the front end's calls: refused, nothing touched.
  EXPECT_TRUE(qzbnmgetStack(h).thrown);
  EXPECT_TRUE(breakLine(kQzbnmCreate, "WORK", kQzppuProcedureBody, 8).thrown);
  EXPECT_TRUE(bcx->breakpoints.empty());
  // Zero does nothing; a made-up session throws.
  EXPECT_FALSE(qzbnmgetStack(0).thrown);
  EXPECT_FALSE(qzbnmgetStack(0).bytes);
  EXPECT_TRUE(qzbnmgetStack(h ^ 0x00300000).thrown);
  // Marks the session as waiting on this thread until the end of the scope, which lets the natives
  // answer without a running program.
  qzbcxwaiting here(*bcx);
  EXPECT_FALSE(qzbnmgetStack(h).thrown);
  // Another thread gets nothing either, even for a live session.
  bool refused = false;
  std::thread other([&] { refused = qzbnmgetStack(h).thrown; });
  other.join();
  EXPECT_TRUE(refused);
  // The frame natives need this stop's stack.
  EXPECT_TRUE(qzbnmgetFrameValues(h, kQzbfrLocals, 0).thrown);
  // A second session's handles are not this one's.
  auto host = qzbforoot({"form", 1, 1, nullptr, nullptr});
  qzbfocreate({"block", 7, 2, nullptr, host.get()});
  bcx->root = std::move(host);
  int asked = 0;
  bcx->callbacks.children = [&](common::Env&, qzbcx&, int, qzbfo&) -> common::MsgCode {
    ++asked;
    return 0;
  };
  // A parent handle of 0 means the root object, whose child is the block created above.
  const auto b = ok(qzbnmgetFormObjects(h, 4, 0));
  Reader r(b);
  ASSERT_EQ(r.u4(), 1u);
  EXPECT_EQ(r.str(), "block");
  const std::int64_t block = r.handle();
  EXPECT_EQ(asked, 0) << "the list existed";
  // Four bytes are just the count, 0. The block had no list yet, so the host was asked once.
  EXPECT_EQ(ok(qzbnmgetFormObjects(h, 5, block)).size(), 4u);  // made empty by the host
  EXPECT_EQ(asked, 1);
  int other2 = 0;
  // The handle is live, but the lookup names an owner other than this session and must find
  // nothing.
  EXPECT_EQ(qzbhdfind(static_cast<std::uint32_t>(block), qzbhdkind::HostObject, &other2), nullptr);
  EXPECT_TRUE(qzbnmgetFormObjects(h, 12, 0).thrown) << "no such request kind";
}

TEST_F(RdbgSession, HostObjectListsRefresh) {
  qzbcxcallbacks cb;
  int made = 0, refreshed = 0;
  cb.children = [&](common::Env&, qzbcx&, int kind, qzbfo& parent) -> common::MsgCode {
    ++made;
    for (int i = 0; i < 3; ++i) qzbfocreate({"item", i, kind, nullptr, &parent});
    return 0;
  };
  cb.refresh = [&](common::Env&, qzbcx&, qzbfo&) -> common::MsgCode {
    ++refreshed;
    return 0;
  };
  open(0, std::move(cb));
  bcx->root = qzbforoot({"form", 1, 5, nullptr, nullptr});
  qzbcxwaiting here(*bcx);
  // The counts are running totals: the first request makes three items, and each later one
  // refreshes all three, giving 3 and then 6.
  struct Case {
    int request, made, refreshed;
  };
  // Kind 6 (child kind 7) refreshes, but not on the request that made it.
  for (const Case& c : {Case{6, 1, 0}, Case{6, 1, 3}, Case{6, 1, 6}}) {
    const auto b = ok(qzbnmgetFormObjects(h, c.request, 0));
    EXPECT_EQ(Reader(b).u4(), 3u);
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(refreshed, c.refreshed);
  }
}

TEST_F(RdbgSession, PauseFromAnotherThreadThenAbort) {
  qzbcxcallbacks cb;
  // Atomic because the abort is requested from a thread of its own, and the callback may run
  // there.
  std::atomic<int> aborts{0};
  cb.abort = [&](common::Env&, qzbcx&) -> common::MsgCode {
    ++aborts;
    return 0;
  };
  Script& fe = open(kQzbcxServer, std::move(cb));
  std::atomic<bool> stopped{false};
  // Started in the packet lambda and joined in the stop lambda, so it has to outlive both.
  std::thread pauser;
  fe.packets.push_back([&] {
    // Pauses until the program has stopped: never a timed wait.
    pauser = std::thread([&] {
      while (!stopped.load()) {
        qzbnmpause(h);
        std::this_thread::yield();
      }
    });
  });
  fe.stops.push_back([&] {
    // Set before the join: the pauser loops until it sees this flag, and joining first would wait
    // forever.
    stopped = true;
    pauser.join();
    const auto s = stack();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].unit, "SPIN");
    // The pause may land before the loop (the declaration's value) on a
    // slow machine: any line of the procedure that runs.
    EXPECT_GE(s[0].line, 2u);
    EXPECT_LE(s[0].line, 6u);
    std::thread aborter([&] { qzbnmabort(h); });
    // Joined before the lambda returns, so the abort has been requested before the endless loop
    // can go on.
    aborter.join();
  });
  EXPECT_EQ(run(spin), 2);
  // Reached with a live thread only if the stop never came. Destroying a joinable std::thread
  // would terminate the whole test program.
  if (pauser.joinable()) {
    stopped = true;
    pauser.join();
  }
  EXPECT_EQ(fe.suspendedCalls, 1);
  EXPECT_GE(aborts.load(), 1);
  env.errors().clear();
}

TEST_F(RdbgSession, SingleProcessStopsGoToTheInterpreter) {
  Script& fe = open(kQzbcxSingleProcess);
  fe.packets.push_back([&] { done(breakLine(kQzbnmCreate, "SPIN", kQzppuProcedureBody, 5)); });
  qzpxc* xc = prepared(spin);
  // In this mode the run returns 1 with the program held at the breakpoint, and the front end is
  // asked for packets but never told of a stop.
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(fe.suspendedCalls, 0);
  EXPECT_EQ(fe.packetCalls, 1);
  // The run is still suspended, so it is reset here instead of running to an end.
  EXPECT_EQ(qzpxcreset(env, *xc), 0u);
}

TEST_F(RdbgSession, DestroyTakesTheBreakpointsAlong) {
  Script& fe = open(kQzbcxServer);
  fe.packets.push_back([&] { done(breakLine(kQzbnmCreate, "SPIN", kQzppuProcedureBody, 5)); });
  // Compared with the count before, not with zero, so actions already in the context do not
  // matter.
  const std::size_t before = cx->debugActions->actions->size();
  {
    qzbcxwaiting here(*bcx);
    // No program runs in this test, so the queued packet is called by hand, inside the waiting
    // scope that its native needs.
    fe.packets.front()();
  }
  EXPECT_EQ(cx->debugActions->actions->size(), before + 1);
  const std::int64_t handle = h;
  EXPECT_EQ(qzbcxdestroy(env, std::move(bcx)), 0u);
  EXPECT_EQ(cx->debugActions->actions->size(), before);
  // The context outlives the session and must not keep pointing to it.
  EXPECT_EQ(cx->remoteDebugger, nullptr);
  EXPECT_TRUE(qzbnmgetStack(handle).thrown);
}

// Tries no context at all, then a context and mode without a front end. The second must also leave
// the context without a debugger attached.
TEST_F(RdbgSession, CreateNeedsContextModeAndFrontEnd) {
  qzbcxattrs none;
  EXPECT_EQ(qzbcxcreate(env, std::move(none)), nullptr);
  qzbcxattrs noFrontEnd;
  noFrontEnd.cx = cx.get();
  noFrontEnd.mode = kQzbcxServer;
  EXPECT_EQ(qzbcxcreate(env, std::move(noFrontEnd)), nullptr);
  EXPECT_EQ(cx->remoteDebugger, nullptr);
  env.errors().clear();
}

}  // namespace
