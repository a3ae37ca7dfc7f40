// libFuzzer target: the debugger's natives through their C++ entry points
// (no Java VM), in the order and with the handles, indices, windows and
// texts the bytes give, against a program stopped at a breakpoint. Handles
// are made up, zero, or taken from earlier replies.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "exec/fuzz/rdbg_frontend.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzbbp.h"
#include "exec/qzbcx.h"
#include "exec/qzbfo.h"
#include "exec/qzbnm.h"
#include "exec/qzbvl.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxhvs.h"
#include "packages/qzpbu.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace {

using namespace qz;

constexpr const char* kUnits[] = {
    "PACKAGE pkg IS\n  PROCEDURE bump;\nEND pkg;",
    "PACKAGE BODY pkg IS\n  counter NUMBER := 0;\n  PROCEDURE bump IS\n  BEGIN\n    counter := counter + 1;\n"
    "  END;\nEND pkg;",
    "PROCEDURE work IS\n  TYPE rec_t IS RECORD (a NUMBER, b VARCHAR2(10));\n"
    "  TYPE tab_t IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n  r rec_t;\n  t tab_t;\nBEGIN\n"
    "  r.a := 1;\n  FOR i IN 1..25 LOOP\n    t(i) := i;\n  END LOOP;\n  pkg.bump;\n  r.b := 'x';\nEND;",
};

// A failure before attach leaves bcx null, which LLVMFuzzerTestOneInput takes as the sign to do
// nothing.
struct Session {
  common::Env env;
  qzpcx* cx = nullptr;
  std::unique_ptr<qzbcx> bcx;
  std::vector<std::uint8_t> last;  // the last reply: a source of real handles
  Session() {
    qzpcxhvsinstall();
    cx = qzpbuhalveccxinit(env, nullptr, nullptr);
    if (!cx) return;
    // Takes each message and drops it, reporting success.
    cx->messageHook = [](common::Env&, qzpcx&, std::string_view) -> common::MsgCode { return 0; };
    qzppu* work = nullptr;
    for (const char* text : kUnits) {
      qzppuattrs a;
      a.words(pa::kSource | pa::kSourceLength, 0u);
      a.source.text = text;
      a.source.length = std::string_view(text).size();
      // Overwritten on each pass, so after the loop it holds the last unit, the procedure that is
      // run and given the breakpoint.
      work = qzppucreate(env, *cx, a);
      if (!work || qzppucompile(env, *work) != kQzppuCompileOk) return;
    }
    qzbcxcallbacks callbacks;
    // Answers with one child of the requested kind under the given parent, so there are objects
    // below the root to reach.
    callbacks.children = [](common::Env&, qzbcx&, int kind, qzbfo& parent) -> common::MsgCode {
      qzbfocreate({"child", 1, kind, nullptr, &parent});
      return 0;
    };
    callbacks.refresh = [](common::Env&, qzbcx&, qzbfo&) -> common::MsgCode { return 0; };
    callbacks.readHost = [](common::Env&, qzbcx&, std::string_view, std::string& v) -> common::MsgCode {
      v = "host";
      return 0;
    };
    // The callbacks are moved into the session here, so they must all be set before this call.
    // Mode 0 goes without a front end.
    bcx = rdbgsx::attach(env, *cx, 0, nullptr, std::move(callbacks));
    if (!bcx) return;
    bcx->root = qzbforoot({"root", 1, 1, nullptr, nullptr});
    qzabpattrs b;
    b.unit = work;
    b.line = 11;
    qzabpcreate(env, *cx->debugActions, b);
    qzpxc* xc = qzpxccreate(env, *cx, qzpxcattrs{});
    if (xc && qzpxcinit(env, *xc, *work) == 0) qzpxcrun(env, *xc);  // stops at line 11
    // Errors left over from the setup must not be pending when the first input makes its calls.
    env.errors().clear();
  }
};

// Reads the input front to back. Reading past the end gives zeros instead of failing, so a call
// can be completed from an input that stops in the middle of its arguments.
class Bytes {
 public:
  Bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool empty() const { return at_ >= n_; }
  std::uint8_t u8() { return at_ < n_ ? d_[at_++] : 0; }
  std::int32_t i32() {
    std::uint32_t v = 0;
    // Most significant byte first: 00 00 01 02 gives 258.
    for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
    return static_cast<std::int32_t>(v);
  }
  // Small numbers mostly, now and then any.
  std::int32_t number() {
    const std::uint8_t b = u8();
    // A byte below 200 gives -8 to 191, so 0 becomes -8 and 8 becomes 0. From 200 on, the byte is
    // only a switch and the next four make the number.
    return b < 200 ? static_cast<std::int32_t>(b) - 8 : i32();
  }
  // A length byte of 0xFF means no text at all, which differs from an empty one. Other values are
  // taken modulo 40, so 45 asks for 5 characters, and the text is shorter when the input ends
  // first.
  std::optional<std::string> text() {
    const std::uint8_t n = u8();
    if (n == 0xFF) return std::nullopt;
    std::string s;
    for (std::uint8_t i = 0; i < n % 40 && !empty(); ++i) s += static_cast<char>(u8());
    return s;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_, at_ = 0;
};

std::int64_t handle(Bytes& in, const Session& s) {
  switch (in.u8() % 4) {
    case 0: return 0;
    case 1: {  // four bytes of the last reply, where handles stand
      // Too short to hold a four-byte handle, so a fixed 1 stands in.
      if (s.last.size() < 4) return 1;
      // The cast to unsigned keeps the offset from being negative, and size minus 3 is the number
      // of places where four bytes fit: a reply of 10 bytes allows offsets 0 to 6.
      const std::size_t at = static_cast<std::size_t>(static_cast<std::uint32_t>(in.i32())) % (s.last.size() - 3);
      // Joined most significant byte first, so 00 00 00 2A is handle 42.
      return (std::int64_t{s.last[at]} << 24) | (s.last[at + 1] << 16) | (s.last[at + 2] << 8) | s.last[at + 3];
    }
    case 2: return in.i32();
    default: return (std::int64_t{in.i32()} << 32) | static_cast<std::uint32_t>(in.i32());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Session s;
  if (!s.bcx) return 0;
  // Lives until the function returns, so it spans the native calls and the cleanup after them.
  qzbcxwaiting here(*s.bcx);
  Bytes in(data, size);
  const std::int64_t cx = s.bcx->handle;
  int calls = 0;
  // Stops after 63 calls even when bytes remain, which bounds the work one input can cause.
  while (!in.empty() && ++calls < 64) {
    // One byte value in sixteen replaces the session's own handle with a made-up one; the rest let
    // the call get past the handle.
    const std::int64_t who = in.u8() % 16 == 0 ? handle(in, s) : cx;
    auto t = [&] { return in.text(); };
    auto v = [](const std::optional<std::string>& o) { return o ? qzbnmtext(*o) : std::nullopt; };
    qzbnmresult r;
    switch (in.u8() % 18) {
      case 0: r = qzbnmabort(who); break;
      case 1: r = qzbnmgetFormObjects(who, in.number(), handle(in, s)); break;
      case 2: r = qzbnmgetFrameValues(who, in.number(), in.number()); break;
      case 3: r = qzbnmgetPackages(who, static_cast<std::int8_t>(in.u8())); break;
      case 4: r = qzbnmgetPackageValues(who, handle(in, s)); break;
      case 5: r = qzbnmgetTableValues(who, handle(in, s), in.number(), in.number()); break;
      case 6: r = qzbnmgetStack(who); break;
      case 7: { auto e = t(); r = qzbnmgetWatchValue(who, in.number(), v(e)); break; }
      case 8: r = qzbnmmanageBreakException(who, in.number(), in.number()); break;
      case 9: {
        // Separate declarators fix the order in which the texts are read from the input.
        auto u = t(), f = t(), o = t(), l = t();
        // An odd number selects 0x80, while an even one makes a further number the type.
        const std::int32_t action = in.number(), type = in.number() % 2 ? 0x80 : in.number();
        const std::int32_t kind = in.number(), line = in.number();
        r = qzbnmmanageBreakLine(who, action, v(u), type, v(f), v(o), v(l), kind, line);
        break;
      }
      case 10: r = qzbnmpause(who); break;
      case 11: { auto x = t(); r = qzbnmsetFormValue(who, handle(in, s), v(x)); break; }
      case 12: { auto x = t(); r = qzbnmsetFrameValue(who, in.number(), v(x)); break; }
      case 13: { auto x = t(); r = qzbnmsetPackageValue(who, handle(in, s), v(x)); break; }
      case 14: r = qzbnmsetStepAction(who, in.number()); break;
      case 15: {
        auto u = t(), f = t(), o = t(), l = t();
        r = qzbnmsetStepToAction(who, v(u), in.number(), v(f), v(o), v(l), in.number(), in.number());
        break;
      }
      case 16: { auto e = t(), x = t(); r = qzbnmsetWatchValue(who, in.number(), v(e), v(x)); break; }
      default: r = qzbnmgetAlteredBpInfo(who); break;
    }
    // A call without a reply leaves the earlier one in place as the source of handles.
    if (r.bytes) s.last = *r.bytes;
  }
  // Each input starts from the same state: its breakpoints and step go.
  while (!s.bcx->breakpoints.empty()) qzbbpdestroy(s.env, s.bcx->breakpoints.back().get());
  s.bcx->request.store(kQzbcxNoRequest);
  // The step action is switched off, not destroyed, so it is still there for the next input. The
  // pointer is tested because destroying that action clears it.
  if (qzacx* acx = s.cx->debugActions.get(); acx && acx->step) qzaacset(s.env, *acx->step, 0);
  s.env.errors().clear();
  return 0;
}
