// Whether a unit is in use by an execution of its session, and dropping a
// package's state: both are refused while a run (going or paused) uses it.
#include "units/qzppurun.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "common/env.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

bool uses(common::Env& env, qzpxc* xc, qzppu& unit) {
  if (!xc) return false;
  int used = 0;
  common::ErrorFrame quiet(env.errors());
  return qzpxcpureferenced(env, *xc, unit, used) == 0 && used;
}

}  // namespace

common::MsgCode qzppurunning(common::Env& env, qzpcx& cx, qzppu* unit) {
  if (!unit) {
    env.errors().push(kQzppuNoName);
    return kQzppuNoName;
  }
  qzppu& u = *unit;
  if (u.is(kQzppuStoredStub) || u.is(kQzppuDependencyStub)) return 0;
  bool running = u.runs > 0;
  if (!running && qzppucompiledunit(u)) {
    if (cx.runList)
      for (qzpxc* xc : *cx.runList) running = running || uses(env, xc, u);
    if (!running && cx.running && !(cx.runList && cx.runList->contains(cx.running)))
      running = uses(env, cx.running, u);
    if (!running && cx.triggerRuns)
      for (qzpxc* xc : *cx.triggerRuns) running = running || uses(env, xc, u);
  }
  if (!running) return 0;
  // One refusal of one unit is reported once, though the steps of a replace
  // (invalidate, compile, apply) each ask.
  const std::string name = unitint::peekName(u).substr(0, 251);
  const common::ErrorEntry* top = env.errors().entry(-1);
  if (!(top && top->code == kQzppuRunning && top->args.size() == 1 && top->args[0] == name))
    env.errors().push(kQzppuRunning, {name});
  return kQzppuRunning;
}

common::MsgCode qzppurunningwithusers(common::Env& env, qzpcx& cx, qzppu& unit) {
  bool running = false;
  {
    common::ErrorFrame quiet(env.errors());
    std::vector<qzppu*> todo{&unit};
    std::unordered_set<const qzppu*> seen{&unit};
    while (!todo.empty() && !running) {
      qzppu* u = todo.back();
      todo.pop_back();
      running = qzppurunning(env, cx, u) != 0;
      for (qzppu* d : unitint::dependantsOf(cx, *u))
        if (u->dependsOn.usedBy(d) && seen.insert(d).second) todo.push_back(d);
    }
  }
  if (!running) return 0;
  const std::string name = qzppugname(env, cx, unit).value_or(unitint::peekName(unit)).substr(0, 251);
  env.errors().push(kQzppuRunning, {name});
  return kQzppuRunning;
}

common::MsgCode qzppudinstantiate(common::Env& env, qzppu& unit) {
  if (unit.context)
    if (common::MsgCode rc = qzppurunning(env, *unit.context, &unit)) return rc;
  return qzppunotify(env, unit, kQzppuEvDropState, kQzpcxEvDropState);
}

}  // namespace qz
