// The machine state of a session: one call stack over every nested run of the session.
#include "exec/qzpms.h"

#include <string>

#include "common/env.h"
#include "engine/compile.h"
#include "exec/qzacx.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include <cctype>
#include "units/qzpsddebug.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzpss.h"

namespace qz {

namespace {

// Presents the frames of the session's runs as one stack and keeps the debug scope as a number in
// it. qzpmsget is the central step: it turns an absolute number, or -1 and -2, into a run and one
// of its frames, and the scope moves and the machinery test go through it. The depth is counted
// again from the run list on every call, so a stored scope is checked against the present stack
// when it is used. Frames that belong to the machinery of stored calls keep their absolute numbers
// but are skipped in listed numbers and in unnamed moves.
constexpr common::MsgCode kFrameLine = common::msgcode("qzpfr", 1);
constexpr common::MsgCode kFrameNoLine = common::msgcode("qzpfr", 2);
constexpr common::MsgCode kAnonymous = common::msgcode("qzpfr", 3);

// Returns the code it pushed, so that a refusal fits in one return statement.
common::MsgCode pushed(common::Env& env, common::MsgCode code, std::string_view arg = {}) {
  if (arg.empty()) env.errors().push(code);
  else env.errors().push(code, {arg});
  return code;
}

std::vector<qzpxc*> runs(qzpcx& cx) {
  std::vector<qzpxc*> out;
  // A session without a run list counts as having no frames, which callers see as depth 0.
  if (cx.runList)
    for (qzpxc* xc : *cx.runList) out.push_back(xc);
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::unique_ptr<qzpms> qzpmscreate(common::Env&, qzpcx& cx) {
  auto ms = std::make_unique<qzpms>();
  ms->session = &cx;
  return ms;
}

// Taking the pointer by value hands over ownership, so the state is freed by this call.
common::MsgCode qzpmsdestroy(common::Env&, std::unique_ptr<qzpms>) { return 0; }

int qzpmsdepth(common::Env& env, qzpms& ms) {
  int total = 0;
  for (qzpxc* xc : runs(*ms.session)) total += static_cast<int>(qzpxcframes(env, *xc).size());
  return total;
}

common::MsgCode qzpmsget(common::Env& env, qzpms* ms, int n, qzpmsframe& out) {
  if (!ms) return pushed(env, kQzpmsNoStack);
  const int total = qzpmsdepth(env, *ms);
  if (total == 0) return pushed(env, kQzpmsNoStack);
  // A scope of -2 is not a fixed frame but follows the innermost one as the stack grows and
  // shrinks. Any other scope is an absolute number and may fall out of range below.
  if (n == -2 || (n == -1 && ms->scope == -2)) n = total - 1;
  else if (n == -1) n = ms->scope;
  if (n < 0 || n >= total) return pushed(env, kQzpmsRange);
  int before = 0;
  for (qzpxc* xc : runs(*ms->session)) {
    const auto& frames = qzpxcframes(env, *xc);
    const int count = static_cast<int>(frames.size());
    // With runs of 3 and 2 frames, n = 3 is not below 0 + 3, so `before` becomes 3 and the second
    // run supplies its frame 0.
    if (n < before + count) {
      out.xc = xc;
      out.frame = frames[static_cast<std::size_t>(n - before)];
      out.number = n;
      return 0;
    }
    before += count;
  }
  return pushed(env, kQzpmsRange);
}

common::MsgCode qzpmsresetscope(common::Env& env, qzpms* ms) {
  if (!ms) return pushed(env, kQzpmsNoStack);
  qzpmsframe f;
  const int before = env.errors().count();
  // Having no stack is normal here, so the errors pushed by the lookup are taken off again, down
  // to the earlier count.
  if (qzpmsget(env, ms, -2, f)) {
    while (env.errors().count() > before) env.errors().pop();
    ms->scope = -2;
  } else {
    // Fixes the scope to this absolute number; frames pushed later do not move it. Observers are
    // not notified, unlike in qzpmsscope.
    ms->scope = f.number;
  }
  return 0;
}

common::MsgCode qzpmsscope(common::Env& env, qzpms* ms, int how, int count, std::string_view unitName,
                           std::uint32_t kinds) {
  if (!ms) return pushed(env, kQzpmsNoStack);
  qzpmsframe at;
  // Every move needs a scope that still resolves, even one to a given frame. The scope is written
  // only at the end, so a refused move leaves it unchanged.
  if (common::MsgCode rc = qzpmsget(env, ms, -1, at)) return rc;
  const int total = qzpmsdepth(env, *ms);
  const int scope = at.number;
  int target = scope;
  qzpcx& cx = *ms->session;
  switch (how) {
    case kQzpmsTo:
      if (count < 0 || count >= total) return pushed(env, kQzpmsRange);
      target = count;
      break;
    case kQzpmsUp:
    case kQzpmsDown: {
      const int dir = how == kQzpmsUp ? -1 : 1;
      if (unitName.empty()) {
        // The frames a stack listing hides (stubs of stored subprograms and
        // the calls they send) are passed, not counted.
        target = scope;
        // With frame 2 as machinery, going up 1 from frame 3 passes 2 without counting it and ends
        // at 1. A count of 0 stays in place.
        for (int left = count; left > 0;) {
          target += dir;
          if (target < 0) return pushed(env, kQzpmsBeyondTop);
          if (target >= total) return pushed(env, kQzpmsBeyondBottom);
          if (!qzpfrmachinery(env, cx, ms, target)) --left;
        }
        break;
      }
      int left = count;
      bool found = false;
      // The search begins at the scope's own frame, so that frame is the first match if it runs
      // the named unit.
      for (int n = scope; n >= 0 && n < total; n += dir) {
        qzpmsframe f;
        if (qzpmsget(env, ms, n, f)) return env.errors().last();
        qzppu* u = qzpfrunit(env, cx, f.frame);
        if (!u) continue;
        auto name = qzppugname(env, cx, *u);
        // `left` drops only when name and kind both match, because it is tested last. Counts 0 and
        // 1 both take the first match.
        if (name && sameName(name->substr(0, 30), unitName) && (u->kind & kinds) && --left < 1) {
          target = n;
          found = true;
          break;
        }
      }
      if (!found) return pushed(env, how == kQzpmsUp ? kQzpmsNotOutward : kQzpmsNotInward, unitName);
      break;
    }
    case kQzpmsTop:
      target = 0;
      break;
    case kQzpmsBottom:
      target = total - 1;
      break;
    default:
      return pushed(env, kQzpmsRange);
  }
  // Stored before the notification so that observers already read the new scope.
  ms->scope = target;
  return ms->observers.notify(env, ms, kQzpmsEvScope);
}

qzppu* qzpfrunit(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame) {
  if (frame.unitName.empty()) return nullptr;
  common::ErrorFrame quiet(env.errors());
  // The frame's code tells a package's body from its specification.
  const std::string_view owner = frame.unit ? std::string_view(frame.unit->owner) : std::string_view();
  // The lookup with the frame's own kind comes first; kind 0 is the fallback when that finds
  // nothing or the kind is unknown.
  if (frame.unit && frame.unit->kind)
    if (qzppu* u = qzplu2progunit(env, cx, frame.unitName, frame.unit->kind, owner)) return u;
  return qzplu2progunit(env, cx, frame.unitName, 0, owner);
}

bool qzpfrstub(qzpcx& cx, const engine::vm::FrameInfo& frame) {
  if (!frame.unit) return false;
  bool found = false;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    // Compares the checked unit by address, not by name. The visit cannot be cut short from here,
    // so `found` spares the remaining units the test.
    if (!found && !u.parent && u.checked.get() == frame.unit && qzpsscall(u)) found = true;
  });
  return found;
}

bool qzpfrmachinery(common::Env& env, qzpcx& cx, qzpms* ms, int n) {
  qzpmsframe f;
  if (qzpmsget(env, ms, n, f)) return false;
  if (qzpfrstub(cx, f.frame)) return true;
  // A nameless block counts as machinery only when its direct caller is a stub; frame 0 has no
  // caller, so it is decided by the stub test alone.
  if (n == 0 || !f.frame.unitName.empty()) return false;
  qzpmsframe caller;
  return !qzpmsget(env, ms, n - 1, caller) && qzpfrstub(cx, caller.frame);
}

int qzpmslisted(common::Env& env, qzpcx& cx, qzpms* ms, int n) {
  // Starts at -1 so that the first listed frame gets 0. If frames 1 and 2 of 0 to 3 are machinery,
  // frame 3 becomes 1 and frame 2 becomes 0, the listed frame outward of it.
  int listed = -1;
  for (int i = 0; i <= n; ++i)
    if (!qzpfrmachinery(env, cx, ms, i)) ++listed;
  return listed < 0 ? 0 : listed;
}

common::MsgCode qzpmsabsolute(common::Env& env, qzpcx& cx, qzpms* ms, int listed, int& n) {
  if (!ms) return pushed(env, kQzpmsNoStack);
  const int total = qzpmsdepth(env, *ms);
  if (total == 0) return pushed(env, kQzpmsNoStack);
  // The inverse of qzpmslisted: in that same stack, listed 1 skips frames 1 and 2 and gives 3. A
  // negative number never enters the loop and ends as out of range.
  for (int i = 0, seen = 0; listed >= 0 && i < total; ++i) {
    if (qzpfrmachinery(env, cx, ms, i)) continue;
    if (seen++ == listed) {
      n = i;
      return 0;
    }
  }
  return pushed(env, kQzpmsRange);
}

std::string qzpfrname(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame) {
  return qzacxunitname(env, cx, qzpfrunit(env, cx, frame), kAnonymous);
}

common::MsgCode qzpfrprint(common::Env& env, qzpxc& xc, int number, bool callers) {
  qzpcx& cx = *xc.session;
  const auto& frames = qzpxcframes(env, xc);
  // `number` is a position from 0 within this run, not an absolute number, and the callers printed
  // stop at the run's outermost frame. An out-of-range number prints nothing and returns 0.
  for (int n = number; n >= 0 && n < static_cast<int>(frames.size()); --n) {
    const engine::vm::FrameInfo& f = frames[static_cast<std::size_t>(n)];
    const std::string name = qzpfrname(env, cx, f);
    const std::string_view texts[] = {name};
    const std::int32_t ints[] = {static_cast<std::int32_t>(f.depth), static_cast<std::int32_t>(f.line)};
    if (common::MsgCode rc = qzacxprint(env, cx, f.line ? kFrameLine : kFrameNoLine, texts, ints)) return rc;
    if (!callers) break;
  }
  return 0;
}

}  // namespace qz
