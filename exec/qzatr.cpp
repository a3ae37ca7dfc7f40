// Debug triggers: Halvec code run while a program is debugged, at every debug event (kind 0).
#include "exec/qzatr.h"

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr common::MsgCode kTriggerName = common::msgcode("qzatr", 1);
// Text and error codes share numbers: qzatr 2 is the report's text here and kQzatrNoUnit in the
// header.
constexpr common::MsgCode kReportText = common::msgcode("qzatr", 2);
constexpr common::MsgCode kAnonymous = common::msgcode("qzatr", 3);

// Listens on two units, the trigger's own compiled code and the kind 2 target; losing either ends
// the trigger. trg is gone once qzaacdestroy has run, so nothing may use it afterwards.
common::MsgCode unitListener(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto* trg = static_cast<qzatr*>(data);
  auto* unit = static_cast<qzppu*>(sender);
  if (bits & kQzppuEvDestroy) {
    // Cleared first, or release would try to destroy a unit that is already being destroyed.
    if (unit == trg->triggerUnit) trg->triggerUnit = nullptr;
    return qzaacdestroy(env, trg);
  }
  if ((bits & kQzppuEvDropState) && unit != trg->triggerUnit) return qzaacdestroy(env, trg);
  return 0;
}

}  // namespace

// Kind 1 does not hit here; it reports itself through runsAtEveryStop and is run by qzacxenter.
bool qzatr::test(common::Env&, qzppu* u, std::uint32_t l, std::uint32_t) {
  if (!enabled()) return false;
  return triggerKind == 0 || (triggerKind == 2 && u == unit && static_cast<std::int32_t>(l) == line);
}

common::MsgCode qzatr::wants(common::Env& env, bool& stop) {
  stop = false;
  return qzatrexecute(env, *this, stop);
}

common::MsgCode qzatr::enter(common::Env& env) {
  qzpcx& cx = *acx->session;
  qzppu* where = nullptr;
  std::int32_t at = 0;
  qzacxwhere(env, cx, where, at);
  const std::string name = qzacxunitname(env, cx, where, kAnonymous);
  const std::string_view texts[] = {name};
  const std::int32_t ints[] = {id, at};
  return qzacxprint(env, cx, kReportText, texts, ints);
}

bool qzatr::runsAtEveryStop() const { return triggerKind == 1; }

// Also runs for a half-built trigger when qzatrcreate fails, so each field may still be null.
common::MsgCode qzatr::release(common::Env& env) {
  if (unit) unit->observers.remove(this);
  if (triggerUnit) {
    // The listener comes off before the unit is destroyed; otherwise unitListener would start
    // destroying this same action again.
    triggerUnit->observers.remove(this);
    qzppu* t = triggerUnit;
    triggerUnit = nullptr;
    qzppudestroy(env, t);
  }
  stop = qzpsxdestroy(env, std::move(stop));
  return 0;
}

qzatr* qzatrcreate(common::Env& env, qzacx& acx, int kind, qzppu* unit, std::int32_t line, std::string_view text,
                   int enabled, int id) {
  auto* trg = static_cast<qzatr*>(qzaacinit(env, std::make_unique<qzatr>(), acx, kQzaacTrigger, enabled, id));
  if (!trg) return nullptr;
  // The action is in the context's list from qzaacinit on, so a failed set-up has to go through
  // qzaacdestroy, not a plain delete.
  auto fail = [&]() -> qzatr* {
    qzaacdestroy(env, trg);
    return nullptr;
  };
  if (kind == 2) {
    if (!unit) {
      env.errors().push(kQzatrNoUnit);
      return fail();
    }
    qzpsxattrs s;
    s.mask = kQzpsxKind | kQzpsxUnit | kQzpsxLineBit | kQzpsxEnabled;
    s.kind = kQzpsxLine;
    s.unit = unit;
    s.line = line;
    // The record did not exist when qzaacinit set the flag, so it takes the same value here;
    // onEnabled keeps the two equal later.
    s.enabled = enabled;
    trg->stop = qzpsxcreate(env, *acx.session, s);
    if (!trg->stop) return fail();
  }
  trg->text = std::string(text);
  // The action joined the list first because the unit's name is formatted with its id.
  trg->triggerUnit = qzacxcompile(env, acx, text, kTriggerName, trg->id, kQzatrBadCode);
  if (!trg->triggerUnit) return fail();
  trg->triggerUnit->observers.add(kQzppuEvDestroy, unitListener, trg);
  trg->triggerKind = kind;
  if (kind == 2) {
    trg->unit = unit;
    trg->line = line;
    unit->observers.add(kQzppuEvDestroy | kQzppuEvDropState, unitListener, trg);
  }
  qzaaccnotify(env, *trg);
  return trg;
}

common::MsgCode qzatr::onEnabled(common::Env& env) {
  if (!stop) return 0;
  qzpsxattrs a;
  a.mask = kQzpsxEnabled;
  a.enabled = enabledWord;
  return qzpsxset(env, *stop, a);
}

// Returns 0 whatever the code does, so a failing trigger does not break off the stop handling. The
// break exception 300000 sets stop and is not printed; other failures are printed, and the error
// frame keeps them from the caller.
common::MsgCode qzatrexecute(common::Env& env, qzatr& trg, bool& stop) {
  if (!trg.triggerUnit) return 0;
  qzpcx& cx = *trg.acx->session;
  common::ErrorFrame frame(env.errors());
  int exception = 0;
  if (qzacxruntrig(env, *trg.acx, *trg.triggerUnit, exception)) {
    if (exception == kQzatrBreakException) stop = true;
    else qzpcxperrors(env, cx, false);
  }
  return 0;
}

}  // namespace qz
