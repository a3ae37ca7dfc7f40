// A compile job: compiles a set of program units.
#include "units/qzplc.h"

#include <array>

#include "common/env.h"
#include "common/errors.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace qz {

namespace {

// Runs a compile job as a small state machine over the job's own list of units. Creation copies
// the source list, watches each unit through onDestroyed and lets prepare pick the first one; each
// qzplcresume call then works on job.current, counts the step and calls prepare for the next. done
// against total gives the progress, while position and count bound the walk of the running pass,
// and onDestroyed keeps both in line when a unit goes. End a job through qzplcdestroy, which takes
// the observers off the units.
common::MsgCode onDestroyed(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto* job = static_cast<qzplc*>(data);
  qzppu* unit = static_cast<qzppu*>(sender);
  long at = job->units.indexOf(unit);
  if (at < 0) return 0;
  // The next unit to take moves down with the list.
  if (static_cast<std::uint32_t>(at) < job->position) --job->position;
  // count is the end of the running pass. With 5 units, position 3 and unit 1 destroyed, position
  // becomes 2 and count 4, so the unit that was next is still next.
  if (static_cast<std::uint32_t>(at) < job->count) --job->count;
  job->units.removeAt(static_cast<std::size_t>(at));
  if (job->current == unit) job->current = nullptr;
  std::erase(job->setAside, unit);
  return 0;
}

void describe(common::Env& env, qzplc& job, qzppu& u) {
  job.line.clear();
  qzpcx& cx = *job.session;
  if (job.pass == 1 && qzppucompiledunit(u)) return;
  std::string format;
  common::ErrorFrame quiet(env.errors());
  if (qzpstfind(env, cx, 0, job.pass == 0 ? kQzplcInvalidating : kQzplcCompiling, format)) return;
  std::string word, name;
  if (u.title) {
    name = *u.title;
  } else {
    word = std::string(qzpputname(env, cx, u.kind));
    name = qzppugname(env, cx, u).value_or("");
  }
  std::array<std::string_view, 2> args{word, name};
  if (qzxstprintf(env, job.line, 128, format, args, {})) job.line.clear();
}

void prepare(common::Env& env, qzplc& job) {
  job.current = nullptr;
  job.line.clear();
  while (job.done < job.total) {
    if (job.position >= job.count) {
      if (job.pass == 0) {
        if (job.session->mode & kQzpcxMode40) {
          // Read afresh on each turn: a destroy runs onDestroyed, which erases from setAside and
          // units, so an iterator over either would not hold.
          while (!job.setAside.empty()) {
            qzppu* stub = job.setAside.back();
            job.setAside.pop_back();
            qzppudestroy(env, stub);  // leaves the copy through its destroy event
          }
        }
        job.setAside.clear();
        job.pass = 1;
        job.position = 0;
        job.count = static_cast<std::uint32_t>(job.units.count());
        continue;
      }
      // Destroyed units can leave done short of total. With 4 units total is 8; if one debug stub
      // goes after the first pass, the steps add up to 7, and this brings the job to 100%.
      job.done = job.total;
      return;
    }
    qzppu* u = job.units.at(job.position++);
    if (!u) continue;
    if (u->is(kQzppuStoredStub) || u->is(kQzppuDependencyStub)) {
      ++job.done;
      continue;
    }
    job.current = u;
    describe(env, job, *u);
    return;
  }
}

}  // namespace

qzplc::~qzplc() = default;

std::unique_ptr<qzplc> qzplccreate(common::Env& env, qzpcx& cx, const qzplcattrs& attrs) {
  const common::List<qzppu>* source = nullptr;
  auto job = std::make_unique<qzplc>();
  // The first source with both its mask bit and its pointer wins; a library without a namespace
  // falls through to the next choice.
  if ((attrs.mask & kQzplcOpenLibrary) && attrs.library && attrs.library->ns) {
    job->library = attrs.library;
    job->ns = attrs.library->ns;
    source = &attrs.library->ns->units;
  } else if ((attrs.mask & kQzplcNamespace) && attrs.ns) {
    job->ns = attrs.ns;
    source = &attrs.ns->units;
  } else if ((attrs.mask & kQzplcUnits) && attrs.units) {
    job->given = attrs.units;
    source = attrs.units;
  }
  if (!source) return nullptr;
  job->session = &cx;
  job->units.appendAll(*source);
  for (std::size_t i = 0; i < job->units.count(); ++i)
    job->units.at(i)->observers.add(kQzppuEvDestroy, onDestroyed, job.get());
  job->count = static_cast<std::uint32_t>(job->units.count());
  const bool skip = (attrs.mask & kQzplcSkip) && attrs.skip;
  // Each unit counts once per pass: 3 units give 6 steps, or 3 when invalidation is skipped.
  job->total = skip ? job->count : 2 * job->count;
  job->pass = skip ? 1 : 0;
  prepare(env, *job);
  return job;
}

common::MsgCode qzplcresume(common::Env& env, qzplc& job) {
  if (job.done >= job.total) return 0;
  qzpcx& cx = *job.session;
  const int before = env.errors().count();
  bool failed = false;
  if (qzppu* u = job.current) {
    if (job.pass == 0) {
      // Destroying the stub here would change the list in mid-pass, so it waits until prepare ends
      // the pass.
      if (u->is(kQzppuDebugStub) && (cx.mode & kQzpcxMode40)) job.setAside.push_back(u);
      else failed = qzppuinvalidate(env, *u, false, false) != 0;
    } else if (!qzppucompiledunit(*u)) {
      // Long sources are compiled without asking inside a job.
      const int confirm = cx.largeSourceConfirm;
      cx.largeSourceConfirm = 0;
      const int rc = qzppucompile(env, *u);
      cx.largeSourceConfirm = confirm;
      failed = rc == kQzppuCompileFailed;
    }
  }
  if (failed) {
    job.done = job.total;
    // A failure that pushed no error of its own still gives the caller a code.
    return env.errors().count() > before ? env.errors().last() : kQzppuNoCompiler;
  }
  ++job.done;
  prepare(env, job);
  return 0;
}

common::MsgCode qzplcget(common::Env&, const qzplc& job, qzplcattrs& attrs) {
  // Integer division rounds down: 2 of 6 steps read as 33. An empty job reads as 100.
  if (attrs.mask & kQzplcPercent) attrs.percent = job.total == 0 ? 100 : job.done * 100 / job.total;
  if (attrs.mask & kQzplcLine) attrs.line = job.line;
  if (attrs.mask & kQzplcOpenLibrary) attrs.library = job.library;
  if (attrs.mask & kQzplcNamespace) attrs.ns = job.ns;
  if (attrs.mask & kQzplcUnits) attrs.units = job.given;
  return 0;
}

common::MsgCode qzplcdestroy(common::Env&, std::unique_ptr<qzplc>& job) {
  if (!job) return 0;
  // The observers hold the raw job pointer, so they must go before the job does; a unit destroyed
  // later would otherwise call onDestroyed with freed memory.
  for (std::size_t i = 0; i < job->units.count(); ++i) job->units.at(i)->observers.remove(job.get());
  job.reset();
  return 0;
}

}  // namespace qz
