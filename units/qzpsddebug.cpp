// The debug-event hook: at each debug event of a run the engine reports.
#include "units/qzpsddebug.h"

#include "common/env.h"
#include "common/errors.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpns.h"
#include "units/qzpss.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzppulookup.h"
#include "units/qzplustub.h"

namespace qz {

namespace {

constexpr std::size_t kReportRoom = 127;

int reportCode(int kind) { return kind == kQzpsdEvEnter ? 0 : (kind == kQzpsdEvLeave ? 1 : 2); }

std::string cutReport(std::string text) {
  if (text.size() > kReportRoom) text.resize(kReportRoom);
  return text;
}

// The stored unit of the stop: the one the session holds, else a source
// stub read from the database. The debug connection is asked when there is
// one (the stopped run may hold the main one), else the main connection.
qzppu* storedUnit(common::Env& env, qzpcx& cx, const qzpsdstop& where) {
  if (qzppu* held = qzppuownerpufind(env, cx, where.owner, where.name, kQzppuAnyKind)) return held;
  if (where.name.empty() || !where.link.empty() || !cx.connection) return nullptr;
  db::Session* database = qzpocisconnected(env, cx, 1) ? cx.connection->second.service
                                                       : cx.connection->main.service;
  if (!database) return nullptr;
  return qzplucreatesourcestub(env, cx, *database, where.owner, where.name, where.unitKind);
}

// The one stored unit of that name the session holds, whoever owns it; none
// when it holds none or several (the code's owner is then not known).
qzppu* onlyStoredUnit(qzpcx& cx, std::string_view name, std::uint32_t kinds) {
  qzppu* found = nullptr;
  int count = 0;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (u.parent || !u.remote || u.remote->call || !(u.kind & kinds) || u.remote->name != name) return;
    if (!found || found->remote->owner != u.remote->owner) ++count;
    found = &u;
  });
  return count == 1 ? found : nullptr;
}

}  // namespace

qzppu* qzplu2progunit(common::Env& env, qzpcx& cx, std::string_view engineName,
                      std::uint32_t kind, std::string_view owner) {
  const std::uint32_t kinds = kind ? kind : kQzppuAnyKind;
  const std::string_view plain = qzppupkgn(engineName);
  if (!owner.empty())
    if (qzppu* u = qzppuownerpufind(env, cx, owner, plain, kinds)) return u;
  if (!engineName.empty() && engineName.front() == '/' && plain.size() < engineName.size()) {
    const std::string_view path = engineName.substr(0, engineName.size() - plain.size() - 1);
    if (qzpns* ns = path.empty() ? cx.rootNamespace : qzpnsbypuname(env, cx, path))
      if (qzppu* u = qzpns05pufind(env, ns, plain, kinds)) return u;
  }
  if (qzppu* u = qzppufind(env, cx, plain, kinds)) return u;
  return owner.empty() ? onlyStoredUnit(cx, plain, kinds) : nullptr;
}

bool qzpsdreadstop(common::Env& env, qzpcx& cx, const engine::vm::StopEvent& event, qzpsdstop& where) {
  qzfcastop stop;
  // The protected call, with a neutral answer no stop location gives: a
  // kernel error of the engine (reported by the call) reads as a failure.
  constexpr int kFailed = -1;
  const int rc = qzfcadebugcall(env, cx, kFailed,
                                [&](qzfcadebugger& d) { return d.stopLocation(event, stop); });
  if (rc != 0) return false;
  where = qzpsdstop{};
  where.line = stop.line;
  where.name = stop.name;
  where.owner = stop.owner;
  where.link = stop.link;
  if (event.unit)
    unitint::forEachUnit(cx, [&](qzppu& u) {
      if (u.parent || u.checked.get() != event.unit) return;
      if (qzpsscall(u)) where.callStub = true;
      else if (stop.name.empty() && u.kind == kQzppuBlock) where.block = &u;
    });
  if (!stop.name.empty() && stop.link.empty()) {
    // A package's specification and body share its name: the stopped
    // code's own kind tells them apart.
    common::ErrorFrame quiet(env.errors());
    if (stop.kind && qzplu2progunit(env, cx, stop.name, stop.kind)) {
      where.libraryUnit = stop.name;
      where.unitKind = stop.kind;
    } else if (qzplu2progunit(env, cx, stop.name, 0)) {
      where.libraryUnit = stop.name;
    }
  }
  return true;
}

int qzpsddebughook(common::Env& env, qzpcx& cx, qzpsdrun* run, qzpsddebugger& dbg, int kind,
                   std::uint32_t exception) {
  if (kind == kQzpsdEvQuiet || kind == 23 || kind == 24) return 1;
  switch (kind) {
    case 3: case 6: case 7: case 8: case 9: case 10: case 11: break;
    default: return 0;
  }
  if (!run) return 0;
  if (kind == kQzpsdEvStepInto) {
    run->stepInto(env);
    return 0;
  }
  qzpsdstop where;
  if (kind != kQzpsdEvException && !run->stop(env, kind, where)) return 0;
  if (run->triggerRun()) return 0;

  qzppu* unit = nullptr;
  std::uint32_t line = 0;
  if (kind != kQzpsdEvException) {
    // The generated stub that calls a stored subprogram is no place to
    // stop: a step into it goes on into the stored code itself.
    if (where.callStub) return 0;
    line = where.line;
    if (where.block) {
      // A block's steps stop in it as in any unit; nothing else names it.
      unit = where.block;
    } else if (where.libraryUnit) {
      unit = qzplu2progunit(env, cx, *where.libraryUnit, where.unitKind);
      if (!unit) return 0;
      if (dbg.tracing() && !where.libraryUnit->empty() && unit->kind != kQzppuPackageSpec) {
        std::string text = unit->title ? *unit->title : *where.libraryUnit;
        if (unit->kind == kQzppuPackageBody) {
          auto frame = run->innermostFrame(env);
          if (!frame) return 0;
          text = *where.libraryUnit + "/" + *frame;
        }
        dbg.report(env, cutReport(std::move(text)), reportCode(kind));
      }
    } else {
      run->unknownUnit();
      if (dbg.tracing()) {
        if (!where.name.empty()) dbg.report(env, cutReport(where.name), reportCode(kind));
      } else {
        unit = storedUnit(env, cx, where);
        if (!unit) return 0;
      }
    }
    if (dbg.tracing() || line == 0 || !unit || (!unit->source && !dbg.remote())) return 0;
  }
  const std::uint32_t exc = kind == kQzpsdEvException ? exception : 0;
  // Elsewhere on a line no breakpoint or line trigger matches (no line is
  // 0); triggers on every statement still do.
  const std::uint32_t siteLine = where.lineSite ? line : 0;
  std::vector<qzpsdaction*> stops;
  for (qzpsdaction* a : dbg.actions()) {
    if (!a || !a->enabled()) continue;
    if (a->type() == qzpsdaction::Breakpoint) {
      if (a->test(env, unit, siteLine, exc)) stops.push_back(a);
    } else if (a->type() == qzpsdaction::Trigger) {
      if (a->test(env, unit, siteLine, 0)) stops.push_back(a);
    }
  }
  if (qzpsdaction* s = dbg.step(); s && s->test(env, unit, line, 0)) stops.push_back(s);
  if (stops.empty()) return 0;
  if (kind == kQzpsdEvException) {
    // An exception the stub of a stored subprogram raises again came from
    // the stored code, whose own stop took it: the stub, which no stack
    // shows, is no second place to stop. Only an exception that would stop
    // has its place read.
    common::ErrorFrame quiet(env.errors());
    qzpsdstop raisedAt;
    if (run->stop(env, kind, raisedAt) && raisedAt.callStub) return 0;
  }
  return dbg.suspend(env, stops) ? 1 : 0;
}

}  // namespace qz
