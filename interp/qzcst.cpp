// STEP, GO, RESET and EXECUTE: run a unit, resume the newest run (stepping
// or not) and abandon runs.
#include <algorithm>
#include <iterator>
#include <string>

#include "common/env.h"
#include "exec/qzast.h"
#include "exec/qzpprstop.h"
#include "exec/qzpxc.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace qz {

namespace {

constexpr common::MsgCode kStNoUnit = common::msgcode("qzcst", 1);
constexpr common::MsgCode kStPlaceNoTo = common::msgcode("qzcst", 2);
constexpr common::MsgCode kRsLevel = common::msgcode("qzcrs", 1);
constexpr common::MsgCode kRsNoRuns = common::msgcode("qzcrs", 2);
constexpr common::MsgCode kRsReport = common::msgcode("qzcrs", 2);
constexpr common::MsgCode kRsCaller = common::msgcode("qzcrs", 3);
constexpr common::MsgCode kXcNoUnit = common::msgcode("qzcxc", 1);
constexpr common::MsgCode kXcNotCompiled = common::msgcode("qzcxc", 2);
constexpr common::MsgCode kXcNoPrepare = common::msgcode("qzcxc", 3);
constexpr common::MsgCode kXcNoContext = common::msgcode("qzcxc", 4);
constexpr common::MsgCode kNoRun = common::msgcode("qzpcx", 2);

// Resumes the newest run: 0 finished, 1 suspended again, 2 failed.
int resume(common::Env& env, qzpcx& cx) {
  if (!cx.runList || cx.runList->empty()) {
    env.errors().push(kNoRun);
    return 2;
  }
  return qzpxcrun(env, *cx.runList->at(cx.runList->count() - 1));
}

// A run that ends (or returns suspended) with a step still pending leaves
// the step disabled, unless it was the run of a stored call: the client run
// that made the call is running on, and the step goes on there.
common::MsgCode stepListener(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto* step = static_cast<qzast*>(data);
  if (!(bits & kQzpxcEvEnd) || !step->enabled()) return 0;
  const auto* ended = static_cast<const qzpxc*>(sender);
  qzpcx* cx = ended ? ended->session : nullptr;
  if (cx && cx->runList && !cx->runList->empty()) {
    qzpxc* caller = cx->runList->at(cx->runList->count() - 1);
    if (caller && caller != ended && caller->state == qzpxc::Running) {
      if (!caller->observers.find(kQzpxcEvEnd | kQzpxcEvReturnSuspended, stepListener, step))
        caller->observers.add(kQzpxcEvEnd | kQzpxcEvReturnSuspended, stepListener, step);
      return 0;
    }
  }
  return qzaacset(env, *step, 0);
}

// A place named without TO would be passed over without a word and the
// step taken elsewhere: the words naming it are refused, none is stepped.
bool placeWithoutTo(common::Env& env, const std::vector<qzikp>& list) {
  static constexpr int kPlace[] = {kw::Program, kw::Package, kw::Subprogram, kw::Procedure, kw::Function,
                                   kw::Line, kw::Cursor, kw::Action, kw::Breakpoint, kw::Trigger,
                                   kw::Spec, kw::Body};
  std::string words;
  for (const qzikp& k : list) {
    if (std::find(std::begin(kPlace), std::end(kPlace), k.id) == std::end(kPlace)) continue;
    if (!words.empty()) words += ' ';
    words += k.word;
  }
  if (words.empty()) return false;
  env.errors().push(kStPlaceNoTo, {words});
  return true;
}

}  // namespace

int qzcstexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  if (!cx.debugActions || !cx.debugActions->step) return 1;
  qzast& step = *cx.debugActions->step;
  int mode = kQzastInto;
  if (qzikpfnd(list, kw::Into)) mode = kQzastInto;
  else if (qzikpfnd(list, kw::Over)) mode = kQzastOver;
  else if (qzikpfnd(list, kw::Out)) mode = kQzastOut;
  else if (qzikpfnd(list, kw::To)) mode = kQzastTo;
  if (mode != kQzastTo && placeWithoutTo(env, list)) return 1;
  qzastattrs a;
  if (mode == kQzastTo) {
    qzppu* unit = nullptr;
    std::int32_t line = 0;
    if (qzikpsrclocation(env, in, list, unit, line) || !unit) {
      if (!unit) env.errors().push(kStNoUnit);
      return 1;
    }
    a.unit = unit;
    a.line = line;
  }
  auto count = qzikpfnd(list, kw::Count);
  a.mode = mode;
  a.count = count && !count->ints.empty() ? count->ints.front() : 1;
  auto fail = [&] {
    qzaacset(env, step, 0);
    return 1;
  };
  if (qzaacset(env, step, 1) || qzastset(env, step, a)) return fail();
  if (cx.runList && !cx.runList->empty()) {
    qzpxc* newest = cx.runList->at(cx.runList->count() - 1);
    if (!newest->observers.find(kQzpxcEvEnd | kQzpxcEvReturnSuspended, stepListener, &step))
      newest->observers.add(kQzpxcEvEnd | kQzpxcEvReturnSuspended, stepListener, &step);
  }
  // Further keywords are not read and not reported.
  if (resume(env, cx) == 2) return fail();
  return 0;
}

int qzcgoexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  if (qzikpextra(env, cx, pt.keywords)) return 1;
  return resume(env, cx) == 2 ? 1 : 0;
}

int qzcrsexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto level = qzikpfnd(list, kw::Level);
  std::int32_t n = level && !level->ints.empty() ? level->ints.front() : 0;
  if (!cx.runList || cx.runList->empty()) {
    env.errors().push(kRsNoRuns);
    return 1;
  }
  const auto c = static_cast<std::int32_t>(cx.runList->count());
  if (n < 0) n += c;
  if (n < 0 || n > c) {
    env.errors().push(kRsLevel);
    return 1;
  }
  const std::int32_t ints[] = {n};
  qziinprintf(env, in, kRsReport, {}, ints);
  in.runsReset = true;
  // A client run that called stored code stopped above it is in the middle
  // of that call: it cannot stay stopped when the call is reset, and ends
  // with it at its next statement (it is still running, so it is asked to
  // end rather than reset here).
  std::int32_t caller = -1;
  for (std::int32_t i = 0; i < c; ++i)
    if (cx.runList->at(static_cast<std::size_t>(i)) == cx.running && cx.running->state == qzpxc::Running) caller = i;
  if (caller >= 0 && caller < n && qzpprstopped(cx)) {
    const std::int32_t level[] = {caller + 1};
    qziinprintf(env, in, kRsCaller, {}, level);
    qzpprabortcaller(cx);
  }
  for (std::int32_t i = c; i-- > n;) {
    if (static_cast<std::size_t>(i) >= cx.runList->count()) continue;
    qzpxc* xc = cx.runList->at(static_cast<std::size_t>(i));
    if (i == caller) {
      qzpprabortcaller(cx);
      continue;
    }
    if (qzpxcreset(env, *xc)) return 1;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

int qzcxcexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto k = qzikpfnd(list, kw::Program);
  if (!k) k = qzikpfnd(list, kw::Procedure);
  if (!k || k->names.empty()) {
    env.errors().push(kXcNoUnit);
    return 1;
  }
  std::uint32_t kinds = 0;
  if (qzikpputype(env, *k, true, true, kinds)) return 1;
  const std::string name = qzisngname(env, kQzisnUpper, k->names.front()).value_or("");
  qzppu* unit = nullptr;
  {
    common::ErrorFrame quiet(env.errors());
    unit = qzppufindorload(env, cx, name, kinds);
  }
  if (!unit) {
    env.errors().push(kXcNoUnit);
    return 1;
  }
  // A unit an attached library lends is compiled as a call of it would be.
  if (!unit->checked && unit->library) {
    common::ErrorFrame quiet(env.errors());
    qzpxccompiled(env, cx, *unit);
  }
  if (!unit->checked) {
    env.errors().push(kXcNotCompiled);
    return 1;
  }
  qzpxcattrs a;
  a.mask = kQzpxcSelfDestroy;
  a.selfDestroy = 1;
  qzpxc* xc = qzpxccreate(env, cx, a);
  if (!xc) {
    env.errors().push(kXcNoContext);
    return 1;
  }
  if (qzpxcinit(env, *xc, *unit)) {
    // A context whose preparation failed is of no use: it goes at once.
    qzpxcdestroy(env, xc);
    env.errors().push(kXcNoPrepare);
    return 1;
  }
  if (qzpxcrun(env, *xc) == 2) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz
