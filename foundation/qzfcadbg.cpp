// Protected calls of the engine's debugger: stop locations and the values of a stopped run.
#include "foundation/qzfcadbg.h"

#include "common/env.h"
#include "engine/kernel_error.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"

namespace qz {

namespace {

// Passes debugger requests of a session on to the debugger installed on its engine instance. Each
// plain wrapper hands one virtual call to qzfcadebugcall, which finds the debugger and runs the
// call in a protected frame, so a kernel error ends as a report and a 0 result. The base-class
// bodies raise through notOffered, so an implementation overrides just the calls it supports.
// Scalar assignment goes its own way: it turns the date-error mode on and may call the debugger
// twice inside one frame.
[[noreturn]] void notOffered(std::string_view call) {
  engine::raiseKernelError(kKernelNoDebugCall, "the debugger offers no " + std::string(call));
}

// Keeps the session's date-error mode on for a scope and puts it back as it
// was, whatever leaves the scope.
class DateErrorMode {
 public:
  // The old bit is read in the initialiser list, before the body sets it; read afterwards, the
  // mode would look as if it had been on already.
  explicit DateErrorMode(qzpcx& cx) : cx_(cx), was_(cx.mode & kQzpcxEngineRun) {
    cx_.mode |= kQzpcxEngineRun;
  }
  // Puts back this one bit and leaves the others as the calls left them: mode 0x3 becomes 0x10003
  // on entry, and if a call adds 0x4, the scope ends with 0x7.
  ~DateErrorMode() { cx_.mode = (cx_.mode & ~kQzpcxEngineRun) | was_; }
  // A copy would restore the bit a second time, at the end of its own scope.
  DateErrorMode(const DateErrorMode&) = delete;
  DateErrorMode& operator=(const DateErrorMode&) = delete;

 private:
  qzpcx& cx_;
  // Either 0 or the kQzpcxEngineRun bit itself, so it can be or-ed straight back into the mode.
  std::uint32_t was_;
};

}  // namespace

// These defaults need no return statement because notOffered does not return; output arguments
// stay as the caller passed them.
int qzfcadebugger::stopLocation(const engine::vm::StopEvent&, qzfcastop&) { notOffered("stop location"); }
int qzfcadebugger::lineLocation(const engine::CheckedUnit&, std::uint32_t, std::uint32_t&) { notOffered("line location"); }
int qzfcadebugger::lineLocationAgain(const engine::CheckedUnit&, std::uint32_t, std::uint32_t&) { notOffered("line location"); }
int qzfcadebugger::enableLocation(std::uint32_t) { notOffered("enable"); }
int qzfcadebugger::disableLocation(std::uint32_t) { notOffered("disable"); }
int qzfcadebugger::deleteLocation(std::uint32_t) { notOffered("delete"); }
int qzfcadebugger::codeLines(const engine::CheckedUnit&, std::vector<std::uint8_t>&) { notOffered("code lines"); }
int qzfcadebugger::assign(engine::vm::RunContext*, std::uint32_t, std::string_view) { notOffered("assignment"); }
int qzfcadebugger::stack(engine::vm::RunContext*, std::vector<engine::vm::FrameInfo>&) { notOffered("stack"); }
int qzfcadebugger::packages(std::vector<engine::vm::PackageView>&) { notOffered("package list"); }
int qzfcadebugger::packageValues(std::string_view, std::vector<engine::vm::VarNode>&, std::size_t) { notOffered("package values"); }
int qzfcadebugger::packageElements(std::string_view, std::span<const std::uint32_t>, std::size_t, std::size_t, std::size_t,
                                   std::vector<engine::vm::VarNode>&) { notOffered("package elements"); }
int qzfcadebugger::setScalar(const qzfcascalar&, std::string_view) { notOffered("scalar assignment"); }
int qzfcadebugger::getScalar(const qzfcascalar&, std::string&) { notOffered("scalar read"); }

qzfcadebugger* qzfcadebuggerof(qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  // Null has two causes, a session without an engine instance and an instance without a debugger;
  // callers treat both alike.
  return in ? in->debugger : nullptr;
}

// Pushes the message and returns instead of raising, so the caller still has to hand back its own
// neutral result.
void qzfcanodebugger(common::Env& env) { env.errors().push(kQzpcxNoEngine); }

int qzfca10pbbget(common::Env& env, qzpcx& cx, const engine::vm::StopEvent& event, qzfcastop& where) {
  // The literal 0 is the neutral result and also fixes the template's result type as int.
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.stopLocation(event, where); });
}
int qzfca29pbblineu(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit, std::uint32_t line,
                    std::uint32_t& location) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.lineLocationAgain(unit, line, location); });
}
int qzfca12pbbline(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit, std::uint32_t line,
                   std::uint32_t& location) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.lineLocation(unit, line, location); });
}
int qzfca13pbbenable(common::Env& env, qzpcx& cx, std::uint32_t location) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.enableLocation(location); });
}
int qzfca14pbbdisable(common::Env& env, qzpcx& cx, std::uint32_t location) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.disableLocation(location); });
}
int qzfca15pbbdelete(common::Env& env, qzpcx& cx, std::uint32_t location) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.deleteLocation(location); });
}
int qzfcapbblu(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit, std::vector<std::uint8_t>& bits) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.codeLines(unit, bits); });
}
int qzfca17pbvset(common::Env& env, qzpcx& cx, engine::vm::RunContext* run, std::uint32_t depth,
                  std::string_view text) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.assign(run, depth, text); });
}
int qzfca18pbvsval(common::Env& env, qzpcx& cx, engine::vm::RunContext* run,
                   std::vector<engine::vm::FrameInfo>& frames) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.stack(run, frames); });
}
int qzfca31pbvlspkgs(common::Env& env, qzpcx& cx, std::vector<engine::vm::PackageView>& list) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.packages(list); });
}
int qzfca32pbvpvals(common::Env& env, qzpcx& cx, std::string_view package,
                    std::vector<engine::vm::VarNode>& values, std::size_t window) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.packageValues(package, values, window); });
}
int qzfcapbvpelems(common::Env& env, qzpcx& cx, std::string_view package, std::span<const std::uint32_t> path,
                   std::size_t first, std::size_t count, std::size_t window, std::vector<engine::vm::VarNode>& out) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) {
    // The three sizes share one type, so a swapped pair would still compile; keep them in the
    // order first, count, window.
    return d.packageElements(package, path, first, count, window, out);
  });
}
int qzfca34pbvgetscalar(common::Env& env, qzpcx& cx, const qzfcascalar& scalar, std::string& text) {
  return qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.getScalar(scalar, text); });
}

int qzfca33pbvsetscalar(common::Env& env, qzpcx& cx, const qzfcascalar& scalar,
                        std::string_view text) {
  // Looked up here and not through qzfcadebugcall, because a neutral 0 would read as
  // kQzfcaAssigned.
  qzfcadebugger* d = qzfcadebuggerof(cx);
  if (!d) {
    qzfcanodebugger(env);
    return kQzfcaAssignFailed;
  }
  // Declared outside the protected call, so the mode covers both attempts and is restored after
  // the frame has ended.
  DateErrorMode dates(cx);
  int result = kQzfcaAssignFailed;
  // Lives outside the lambda so that it still tells, after a caught error, which of the two calls
  // raised it.
  bool retrying = false;
  bool done = qzfcaprotect(env, cx, qzfcaon::Report, [&] {
    result = d->setScalar(scalar, text);
    // Success, other engine results and bad values that are no quoted boolean go back unchanged
    // after one call.
    if (result != kQzfcaBadValue || !qzfcaisquotedbool(text)) return;
    std::string unquoted = qzfcaunquote(text);
    if (unquoted.size() != text.size()) return;
    // Set before the second call; set after it, an error raised there would count as one of the
    // first call.
    retrying = true;
    // Any retry result but 0 is folded into 5, so a retry that answers 3 still reports a bad
    // value.
    result = d->setScalar(scalar, unquoted) == kQzfcaAssigned ? kQzfcaAssigned : kQzfcaBadValue;
  });
  if (!done) return retrying ? kQzfcaBadValue : kQzfcaAssignFailed;
  return result;
}

}  // namespace qz
