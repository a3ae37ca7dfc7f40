// COMPILE: units of given kinds and names, or every unit of open libraries
// through a compile job with a progress line per step.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qzccokeep.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzplc.h"
#include "units/qzpmg.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {

// Compiles either whole open libraries or single units picked by kind and name. The library form
// steps a compile job and prints its progress between steps, while the unit form compiles each
// match in turn. Both note the session's placed breakpoints and triggers before compiling and
// place them again afterwards, because a compile discards the form they stand in. A failure ends
// the command at once, leaving later names untouched.
constexpr common::MsgCode kCmUsage = common::msgcode("qzccm", 1);
constexpr common::MsgCode kCmNotOpen = common::msgcode("qzccm", 2);
constexpr common::MsgCode kCmLibrary = common::msgcode("qzccm", 2);   // class s
constexpr common::MsgCode kCmProgress = common::msgcode("qzccm", 3);  // class s
constexpr common::MsgCode kCmUnit = common::msgcode("qzccm", 4);      // class s
constexpr int kIncremental = 106;
constexpr std::uint32_t kEveryOrigin = 0x3f;

// Prints the newest compile message of a unit as it arrives.
common::MsgCode newMessage(common::Env& env, void*, std::uint32_t, void* sender, void* data2) {
  // The casts hold only for an event that sends a unit as sender and the session as data2, so
  // register this for no other kind of event.
  auto* unit = static_cast<qzppu*>(sender);
  auto* cx = static_cast<qzpcx*>(data2);
  if (!unit || !cx || unit->messages.empty()) return 0;
  return qzpmgprint(env, *cx, *unit->messages.back());
}

int compileUnits(common::Env& env, qziin& in, const qzisn& name, std::uint32_t kinds) {
  qzpcx& cx = in.session();
  qzpns* ns = qzclleading(env, cx, name);
  if (!ns) return 0;
  // Only the last part of the name is matched within the namespace, and one name may match several
  // units.
  const std::string last = qzcllast(env, name);
  for (qzppu* unit : qzpns07do_pumtch(env, ns, last, kinds, kEveryOrigin)) {
    const std::string unitName = qzppugname(env, cx, *unit).value_or("");
    const std::string kindWord(qzpputname(env, cx, unit->kind));
    const std::string_view args[] = {kindWord, unitName};
    qziinprintf(env, in, kCmUnit, args);
    // The unit's breakpoints and triggers outlive the compile: the compiled
    // form they were placed in goes, so they are placed again after it.
    // A unit that compiles again is never announced as no longer compiled:
    // only one that had a compiled form and lost it is.
    const qzccoplaced kept = qzccokeepplaced(env, cx);
    // Has to be read before the invalidate call, or the test after the compile could not tell a
    // lost form from one that never existed.
    const bool wasCompiled = qzppucompiledunit(*unit) != 0;
    qzppuinvalidate(env, *unit, false, false);
    const int rc = qzppucompile(env, *unit);
    if (wasCompiled && !qzppucompiledunit(*unit)) qzppunotify(env, *unit, kQzppuEvInvalid, kQzpcxEvInvalid);
    if (rc != kQzppuCompileFailed) qzppuprintmsgs(env, *unit);
    // Comes before the failure return, so the kept actions are placed again or reported as removed
    // even when the compile failed.
    qzccorestoreplaced(env, in, cx, kept);
    if (rc == kQzppuCompileFailed) return 1;
  }
  return 0;
}

}  // namespace

// Runs one compile job over the library to its end and returns 0 or the code of the step that
// failed.
common::MsgCode qzccmlibrary(common::Env& env, qziin& in, qzpol& library, bool skip) {
  qzpcx& cx = in.session();
  qzplcattrs a;
  a.mask = kQzplcOpenLibrary | kQzplcSkip;
  a.library = &library;
  a.skip = skip ? 1 : 0;
  std::unique_ptr<qzplc> job = qzplccreate(env, cx, a);
  if (!job) return env.errors().count() ? env.errors().last() : 0;
  // Kept once for the whole job, not per unit, since the job may recompile many units before the
  // restore below.
  const qzccoplaced kept = qzccokeepplaced(env, cx);
  // Only the address matters: it is the key under which the observer is added and later removed.
  static int token;
  if (cx.observers) cx.observers->add(kQzpcxEvMessage, newMessage, &token, &cx);
  common::MsgCode rc = 0;
  for (;;) {
    qzplcattrs g;
    g.mask = kQzplcPercent | kQzplcLine;
    // Each round asks for the state first and resumes after. At 40 percent the line is printed and
    // the job goes on; at 100 the loop ends without printing, with rc still 0.
    if ((rc = qzplcget(env, *job, g))) break;
    if (g.percent >= 100) break;
    if (!g.line.empty()) {
      const std::string progress = g.line.substr(0, 126);
      const std::string_view args[] = {progress};
      qziinprintf(env, in, kCmProgress, args);
    }
    if ((rc = qzplcresume(env, *job))) break;
  }
  // Every way out of the loop is a break, so this cleanup always runs. Returning from inside the
  // loop would leave the observer registered and the kept actions unplaced.
  if (cx.observers) cx.observers->remove(&token);
  qzplcdestroy(env, job);
  qzccorestoreplaced(env, in, cx, kept);
  return rc;
}

int qzccmexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  // Looked up ahead of the branch so that it leaves the list in both forms, though only the
  // library form uses it.
  const bool skip = qzikpfnd(list, kIncremental).has_value();
  if (auto lib = qzikpfnd(list, kw::Lib)) {
    if (lib->names.empty()) {
      env.errors().push(kCmUsage);
      return 1;
    }
    for (const qzisn& name : lib->names) {
      const std::string shown = name.parts.empty() ? std::string() : qzcllast(env, name);
      qzpns* ns = qzclnamespace(env, cx, name);
      // A name without a namespace and a namespace without an owner both end as "not open".
      // Libraries named earlier in the list have been compiled by then.
      qzpol* ol = ns ? reinterpret_cast<qzpol*>(ns->owner) : nullptr;
      if (!ol) {
        env.errors().push(kCmNotOpen, {shown});
        return 1;
      }
      const std::string_view args[] = {shown};
      qziinprintf(env, in, kCmLibrary, args);
      if (qzccmlibrary(env, in, *ol, skip)) return 1;
    }
  } else {
    auto unitKw = qzikpprogunitfnd(list);
    if (!unitKw) {
      env.errors().push(kCmUsage);
      return 1;
    }
    bool spec = false, body = false;
    qzikpspecbody(list, spec, body);
    std::uint32_t kinds = 0;
    // The kinds are worked out once from the unit keyword and the SPEC or BODY choice, then apply
    // to every name in the list.
    if (qzikpputype(env, *unitKw, spec, body, kinds)) return 1;
    if (unitKw->names.empty()) {
      env.errors().push(kCmUsage);
      return 1;
    }
    for (const qzisn& name : unitKw->names)
      if (compileUnits(env, in, name, kinds)) return 1;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz
