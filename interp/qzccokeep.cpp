// Debug actions on stored stand-ins kept across a reconnect (see the header).
#include "interp/qzccokeep.h"

#include "common/env.h"
#include "db/session.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "interp/qziin.h"
#include "units/qzplustub.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace qz {

namespace {

constexpr common::MsgCode kBreakpointRemoved = common::msgcode("qzcco", 3);
constexpr common::MsgCode kTriggerRemoved = common::msgcode("qzcco", 4);
constexpr common::MsgCode kNoConnection = common::msgcode("qzcco", 5);
constexpr common::MsgCode kOtherDatabase = common::msgcode("qzcco", 6);
constexpr common::MsgCode kUnitChanged = common::msgcode("qzcco", 7);

bool isStandIn(const qzppu* u) { return u && u->is(kQzppuStoredStub) && u->remote && !u->remote->call; }

db::Session* connectionOf(qzpcx& cx) { return cx.connection ? cx.connection->main.service : nullptr; }

// The stand-in of the stored unit on the connection now, compiled; null
// when the database has no such unit.
qzppu* standIn(common::Env& env, qzpcx& cx, const qzccokept::Action& a) {
  common::ErrorFrame quiet(env.errors());
  qzppu* unit = qzppuownerpufind(env, cx, a.owner, a.name, a.unitKind);
  if (!unit) unit = qzplucreatesourcestub(env, cx, *connectionOf(cx), a.owner, a.name, a.unitKind);
  if (unit && !unit->checked) qzppucompile(env, *unit);
  return unit;
}

// Makes the action again on `unit`: true when it stands.
bool remake(common::Env& env, qzpcx& cx, const qzccokept::Action& a, qzppu& unit) {
  common::ErrorFrame quiet(env.errors());
  if (a.kind == kQzaacBreakpoint) {
    qzabpattrs b;
    b.unit = &unit;
    b.line = a.line;
    b.trigger = a.code;
    b.id = a.id;
    return qzabpcreate(env, *cx.debugActions, b, a.enabled) != nullptr;
  }
  return qzatrcreate(env, *cx.debugActions, a.triggerKind, &unit, a.line, a.code.value_or(""), a.enabled, a.id) !=
         nullptr;
}

void removed(common::Env& env, qziin& in, qzpcx& cx, const qzccokept::Action& a, common::MsgCode why) {
  std::string reason;
  qzpstfind(env, cx, 0, why, reason);
  const std::string word(qzpputname(env, cx, a.unitKind));
  const std::string_view texts[] = {word, a.shown, reason};
  const std::int32_t ints[] = {a.id, a.line};
  qziinprintf(env, in, a.kind == kQzaacBreakpoint ? kBreakpointRemoved : kTriggerRemoved, texts, ints);
}

}  // namespace

qzccokept qzccokeep(common::Env& env, qzpcx& cx) {
  qzccokept kept;
  if (db::Session* s = connectionOf(cx)) kept.database = s->database();
  if (!cx.debugActions || !cx.debugActions->actions) return kept;
  for (const auto& p : *cx.debugActions->actions) {
    qzccokept::Action a;
    qzppu* unit = nullptr;
    if (auto* bp = dynamic_cast<qzabp*>(p.get()); bp && isStandIn(bp->unit)) {
      unit = bp->unit;
      a.line = bp->line;
      a.code = bp->triggerText;
    } else if (auto* tr = dynamic_cast<qzatr*>(p.get()); tr && tr->triggerKind == 2 && isStandIn(tr->unit)) {
      unit = tr->unit;
      a.line = tr->line;
      a.triggerKind = tr->triggerKind;
      a.code = tr->text;
    } else {
      continue;
    }
    a.id = p->id;
    a.kind = p->kind;
    a.enabled = p->enabledWord;
    a.owner = unit->remote->owner;
    a.name = unit->remote->name;
    a.unitKind = unit->kind;
    a.source = qzppugsource(env, *unit).value_or("");
    a.shown = qzppugname(env, cx, *unit).value_or(a.name).substr(0, 29);
    kept.actions.push_back(std::move(a));
  }
  return kept;
}

void qzccorestore(common::Env& env, qziin& in, qzpcx& cx, const qzccokept& kept) {
  if (!cx.debugActions) return;
  db::Session* now = connectionOf(cx);
  for (const qzccokept::Action& a : kept.actions) {
    if (qzaacfind(*cx.debugActions, a.id)) continue;  // the switch left it
    common::MsgCode why = kNoConnection;
    if (now && now->database() != kept.database) {
      why = kOtherDatabase;
    } else if (now) {
      why = kUnitChanged;
      qzppu* unit = standIn(env, cx, a);
      if (unit && qzppugsource(env, *unit).value_or("") == a.source && remake(env, cx, a, *unit)) continue;
    }
    removed(env, in, cx, a, why);
  }
}

}  // namespace qz
