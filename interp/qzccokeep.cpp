// Debug actions on stored stand-ins kept across a reconnect (see the header).
#include "interp/qzccokeep.h"

#include <algorithm>

#include "common/env.h"
#include "db/session.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "exec/qzbbp.h"
#include "exec/qzbcx.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "interp/qziin.h"
#include "units/qzplustub.h"
#include "units/qzpnd.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

constexpr common::MsgCode kBreakpointRemoved = common::msgcode("qzcco", 3);
constexpr common::MsgCode kTriggerRemoved = common::msgcode("qzcco", 4);
constexpr common::MsgCode kNoConnection = common::msgcode("qzcco", 5);
constexpr common::MsgCode kOtherDatabase = common::msgcode("qzcco", 6);
constexpr common::MsgCode kUnitChanged = common::msgcode("qzcco", 7);
constexpr common::MsgCode kBreakpointMoved = common::msgcode("qzcco", 8);
constexpr common::MsgCode kTriggerMoved = common::msgcode("qzcco", 9);
constexpr common::MsgCode kNoCodeLeft = common::msgcode("qzcco", 10);
constexpr common::MsgCode kUnitGone = common::msgcode("qzcco", 11);
constexpr common::MsgCode kNotCompiled = common::msgcode("qzcco", 12);

bool isStandIn(const qzppu* u) { return u && u->is(kQzppuStoredStub) && u->remote && !u->remote->call; }

db::Session* connectionOf(qzpcx& cx) { return cx.connection ? cx.connection->main.service : nullptr; }

// An action placed for a remote front end's breakpoint is that breakpoint's:
// it places it again when the unit comes back, and takes it away when the
// front end goes, so it is never kept or made again here.
bool frontEndOwns(const qzpcx& cx, const qzaac& action) {
  const qzbcx* bcx = cx.remoteDebugger;
  if (!bcx) return false;
  for (const auto& bp : bcx->breakpoints)
    if (bp && std::find(bp->actions.begin(), bp->actions.end(), &action) != bp->actions.end()) return true;
  return false;
}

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


// Makes the action again at its line, else at the first line after it that
// carries code: the line it stands at, 0 when none takes it.
std::int32_t placeFrom(common::Env& env, qzpcx& cx, const qzccokept::Action& a, qzppu& unit) {
  std::uint32_t lines = 0, column = 0;
  qzpputextsize(env, qzppugsource(env, unit), lines, column);
  const std::int32_t last = static_cast<std::int32_t>(lines) + 1;
  for (std::int32_t line = a.line; line <= last; ++line) {
    qzccokept::Action at = a;
    at.line = line;
    if (remake(env, cx, at, unit)) return line;
  }
  return 0;
}

void moved(common::Env& env, qziin& in, qzpcx& cx, const qzccokept::Action& a, std::int32_t to) {
  const std::string word(qzpputname(env, cx, a.unitKind));
  const std::string_view texts[] = {word, a.shown};
  const std::int32_t ints[] = {a.id, a.line, to};
  qziinprintf(env, in, a.kind == kQzaacBreakpoint ? kBreakpointMoved : kTriggerMoved, texts, ints);
}
}  // namespace

namespace {

// The action as kept, with its unit; null for actions not on a line of a
// unit (exception breakpoints, triggers of every statement).
qzppu* read(common::Env& env, qzpcx& cx, const qzaac& action, qzccokept::Action& a) {
  qzppu* unit = nullptr;
  if (auto* bp = dynamic_cast<const qzabp*>(&action); bp && bp->unit) {
    unit = bp->unit;
    a.line = bp->line;
    a.code = bp->triggerText;
  } else if (auto* tr = dynamic_cast<const qzatr*>(&action); tr && tr->triggerKind == 2 && tr->unit) {
    unit = tr->unit;
    a.line = tr->line;
    a.triggerKind = tr->triggerKind;
    a.code = tr->text;
  } else {
    return nullptr;
  }
  a.id = action.id;
  a.kind = action.kind;
  a.enabled = action.enabledWord;
  if (unit->remote) {
    a.owner = unit->remote->owner;
    a.name = unit->remote->name;
  }
  a.unitKind = unit->kind;
  a.source = qzppugsource(env, *unit).value_or("");
  a.shown = qzppugname(env, cx, *unit).value_or(a.name).substr(0, 29);
  return unit;
}

}  // namespace

namespace {

// Whether the user deleted the action while it was kept (at a stop inside
// the statement): deleted stays deleted.
bool deletedSince(const qzacx& acx, std::size_t from, int id) {
  return from <= acx.deleted.size() && std::find(acx.deleted.begin() + static_cast<std::ptrdiff_t>(from),
                                                 acx.deleted.end(), id) != acx.deleted.end();
}

}  // namespace

qzccokept qzccokeep(common::Env& env, qzpcx& cx) {
  qzccokept kept;
  if (db::Session* s = connectionOf(cx)) kept.database = s->database();
  if (!cx.debugActions || !cx.debugActions->actions) return kept;
  kept.deletedFrom = cx.debugActions->deleted.size();
  for (const auto& p : *cx.debugActions->actions) {
    qzccokept::Action a;
    if (frontEndOwns(cx, *p) || !isStandIn(read(env, cx, *p, a))) continue;
    kept.actions.push_back(std::move(a));
  }
  return kept;
}

void qzccorestore(common::Env& env, qziin& in, qzpcx& cx, const qzccokept& kept, bool changed) {
  if (!cx.debugActions) return;
  db::Session* now = connectionOf(cx);
  for (const qzccokept::Action& a : kept.actions) {
    if (qzaacfind(*cx.debugActions, a.id)) continue;  // the switch left it
    if (deletedSince(*cx.debugActions, kept.deletedFrom, a.id)) continue;
    common::MsgCode why = kNoConnection;
    if (now && now->database() != kept.database) {
      why = kOtherDatabase;
    } else if (now) {
      why = kUnitChanged;
      qzppu* unit = standIn(env, cx, a);
      if (unit && qzppugsource(env, *unit).value_or("") == a.source && remake(env, cx, a, *unit)) continue;
      // A unit made again with new text keeps its actions on the lines that
      // still carry code, the others moved to the next line that does.
      if (unit && changed && unit->checked) {
        if (const std::int32_t at = placeFrom(env, cx, a, *unit)) {
          if (at != a.line) moved(env, in, cx, a, at);
          continue;
        }
        why = kNoCodeLeft;
      }
    }
    removed(env, in, cx, a, why);
  }
}

}  // namespace qz

namespace qz {

qzccoplaced qzccokeepplaced(common::Env& env, qzpcx& cx, bool standIns) {
  qzccoplaced kept;
  if (!cx.debugActions || !cx.debugActions->actions) return kept;
  kept.deletedFrom = cx.debugActions->deleted.size();
  for (const auto& p : *cx.debugActions->actions) {
    qzccoplaced::Action a;
    if (frontEndOwns(cx, *p)) continue;
    a.unit = read(env, cx, *p, a.what);
    if (a.unit && (standIns || !isStandIn(a.unit))) kept.actions.push_back(std::move(a));
  }
  return kept;
}

void qzccosync(common::Env& env, qziin& in, qzpcx& cx) {
  const qzccoplaced kept = qzccokeepplaced(env, cx, false);
  qzpndsync(env, cx);
  qzccorestoreplaced(env, in, cx, kept);
}

void qzccorestoreplaced(common::Env& env, qziin& in, qzpcx& cx, const qzccoplaced& kept) {
  if (!cx.debugActions) return;
  for (const qzccoplaced::Action& k : kept.actions) {
    const qzccokept::Action& a = k.what;
    if (qzaacfind(*cx.debugActions, a.id)) continue;  // the compile left it
    if (deletedSince(*cx.debugActions, kept.deletedFrom, a.id)) continue;
    // The unit may have gone with the compile: only a unit the session
    // still holds is touched.
    qzppu* unit = nullptr;
    unitint::forEachUnit(cx, [&](qzppu& u) {
      if (&u == k.unit) unit = &u;
    });
    common::MsgCode why = kUnitGone;
    // A unit that only lost its compiled form (DDL of a table it reads, a
    // unit it calls typed again) compiles again now, as at its next call:
    // its actions stay when it does.
    if (unit && !qzppucompiledunit(*unit) && qzppugsource(env, *unit)) {
      common::ErrorFrame quiet(env.errors());
      qzppucompile(env, *unit);
    }
    // A compile with errors leaves the unit compiled, without a form.
    if (unit && !qzppucompiledunit(*unit)) why = kNotCompiled;
    if (unit && qzppucompiledunit(*unit)) {
      why = kNoCodeLeft;
      if (const std::int32_t at = placeFrom(env, cx, a, *unit)) {
        if (at != a.line) moved(env, in, cx, a, at);
        continue;
      }
    }
    removed(env, in, cx, a, why);
  }
}

}  // namespace qz
