// The step action: one per session (id 0), disabled until a step is asked for.
#include "exec/qzast.h"

#include "common/env.h"
#include "engine/debug.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace qz {

namespace {
// A string of class s, not an error code: enter fills it with the unit's display name and the
// line.
constexpr common::MsgCode kReportText = common::msgcode("qzast", 1);
}

// Call this before other actions are made: the list keeps creation order and the step action has
// to stand first. The list owns the object; acx.step is a plain pointer, set before the observers
// are told so that they can find it there.
qzast* qzastcreate(common::Env& env, qzacx& acx) {
  auto* step = static_cast<qzast*>(qzaacinit(env, std::make_unique<qzast>(), acx, kQzaacStep, 0));
  if (!step) return nullptr;
  acx.step = step;
  qzaaccnotify(env, *step);
  return step;
}

std::int32_t qzastdepth(common::Env& env, qzast& step) {
  qzpcx& cx = *step.acx->session;
  if (!cx.machineState) return 0;
  return qzpmsdepth(env, *cx.machineState);
}

// Unit and line are stored first because mode 3 builds its stop record from them. Enable the step
// before a call that sets a mode, since a change of the flag drops the record through onEnabled.
common::MsgCode qzastset(common::Env& env, qzast& step, const qzastattrs& a) {
  if (a.unit) step.unit = *a.unit;
  if (a.line) step.line = *a.line;
  if (a.mode) {
    const int m = *a.mode;
    qzpsxattrs s;
    s.mask = kQzpsxKind | kQzpsxOptionB;
    s.optionB = 1;
    if (m == kQzastTo) {
      s.kind = kQzpsxLine;
      s.mask |= kQzpsxUnit | kQzpsxLineBit;
      s.unit = step.unit;
      s.line = step.line;
    } else if (m >= kQzastInto && m <= kQzastOut) {
      s.kind = kQzpsxStepInto + m;
    } else {
      // A bad mode is refused before the old record and mode are touched, though a unit or line
      // passed along has been stored.
      env.errors().push(kQzpsxBadKind);
      return kQzpsxBadKind;
    }
    step.stop = qzpsxdestroy(env, std::move(step.stop));
    // A run to a location makes its record in the target unit's own context when it has one, which
    // need not be the session's.
    qzpcx& cx = (m == kQzastTo && step.unit && step.unit->context) ? *step.unit->context : *step.acx->session;
    step.stop = qzpsxcreate(env, cx, s);
    if (!step.stop) return env.errors().last();
    step.mode = m;
    if (m == kQzastOver || m == kQzastOut) step.origin = qzastdepth(env, step);
    // Cleared before the lookup: if no position is found, fromLine stays -1 and startLine holds
    // back no stop.
    step.fromUnit = nullptr;
    step.fromName.clear();
    step.fromLine = -1;
    if (m == kQzastInto || m == kQzastOver) {
      qzppu* where = nullptr;
      std::int32_t at = 0;
      qzpcx& session = *step.acx->session;
      if (qzacxwhere(env, session, where, at)) {
        step.fromUnit = where;
        step.fromLine = at;
        step.fromDepth = qzastdepth(env, step);
        common::ErrorFrame quiet(env.errors());
        qzpmsframe f;
        if (qzpmsget(env, session.machineState.get(), -2, f) == 0) step.fromName = f.frame.unitName;
      }
    }
  }
  if (a.count) {
    const int c = *a.count;
    step.count = c;
    // With origin 5 and c 2 the origin becomes 5 - 2 + 1 = 4, and wants completes below it, at
    // depth 3. The sum starts from the stored origin, so a count sent later without a mode shifts
    // it again.
    if (step.mode == kQzastOut) {
      // Stepping out of c calls at once.
      step.origin = c <= step.origin ? step.origin - c + 1 : 0;
      step.count = 1;
    }
  }
  return 0;
}

// The depth is compared too, so a recursive call that reaches the same line counts as a new place.
bool qzast::startLine(common::Env& env, qzppu* u, std::int32_t l) {
  if (fromLine < 0 || l != fromLine || u != fromUnit || qzastdepth(env, *this) != fromDepth) return false;
  // The line's first statement again (a loop's next round) is a new
  // arrival, not the rest of the line.
  const qzpxc* xc = acx->session->running;
  return !(xc && xc->engine && xc->run && engine::vm::atLineSite(*xc->engine, *xc->run));
}

bool qzast::test(common::Env& env, qzppu* u, std::uint32_t l, std::uint32_t) {
  if (!enabled()) return false;
  // Over and out count in the engine's stop record: every stop they reach is theirs.
  if (mode == kQzastTo && (u != unit || static_cast<std::int32_t>(l) != line)) return false;
  if (mode == kQzastInto && startLine(env, u, static_cast<std::int32_t>(l))) return false;
  // Stops on the rest of the starting line have returned above and use up no count. With count 3,
  // two arrivals lower it to 2 and 1, and the third stops.
  if (mode == kQzastInto || mode == kQzastTo) {
    if (count > 0) --count;
    if (count > 0) return false;
  }
  unit = u;
  line = static_cast<std::int32_t>(l);
  return true;
}

common::MsgCode qzast::wants(common::Env& env, bool& done) {
  done = false;
  bool complete = false;
  // For these modes test has checked place and count already, so being asked is enough.
  if (mode == kQzastInto || mode == kQzastTo) {
    complete = true;
  } else if (mode == kQzastOver) {
    const std::int32_t d = qzastdepth(env, *this);
    // A deeper stop lies inside a call the line made and is passed. With counts left, origin
    // follows d, so after a return the next round is measured from the caller's depth.
    if (d <= origin && !startLine(env, unit, line)) {
      if (count > 1) {
        origin = d;
        --count;
      } else {
        complete = true;
      }
    }
  } else if (mode == kQzastOut) {
    complete = qzastdepth(env, *this) < origin;
  }
  if (!complete) return 0;
  if (common::MsgCode rc = qzaacset(env, *this, 0)) return rc;
  done = true;
  return 0;
}

common::MsgCode qzast::onEnabled(common::Env& env) {
  // Any change of the enabled flag drops the stop record: a mode set later
  // makes a new one.
  stop = qzpsxdestroy(env, std::move(stop));
  return 0;
}

common::MsgCode qzast::enter(common::Env& env) {
  qzpcx& cx = *acx->session;
  qzppu* where = nullptr;
  std::int32_t at = 0;
  if (!qzacxwhere(env, cx, where, at)) return 0;
  const std::string name = qzacxunitname(env, cx, where, common::msgcode("qzabp", 3));
  const std::string_view texts[] = {name};
  const std::int32_t ints[] = {at};
  return qzacxprint(env, cx, kReportText, texts, ints);
}

common::MsgCode qzast::release(common::Env& env) {
  stop = qzpsxdestroy(env, std::move(stop));
  return 0;
}

}  // namespace qz
