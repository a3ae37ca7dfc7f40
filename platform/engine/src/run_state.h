// Engine-internal state of runs and debugging: which run's stacks the
// session holds, the session's break locations and patched stop sites.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/debug.h"
#include "engine/debug_probe.h"
#include "engine/run.h"
#include "engine/vm.h"

namespace engine::vm {

// Polls of the interrupt request: every so many backward jumps and calls.
inline constexpr std::uint64_t kPollInterval = 1024;

struct BreakSite {
  const Proto* proto = nullptr;
  std::uint32_t pc = 0;
};

struct BreakLocation {
  const CheckedUnit* unit = nullptr;
  std::uint32_t line = 0;
  bool enabled = true;
  std::vector<BreakSite> sites;
};

struct DebugState {
  DebugHook hook;
  InterruptCheck interruptCheck;
  std::map<BreakId, BreakLocation> breaks;
  BreakId nextBreak = 1;
  // Enabled locations per patched site.
  std::map<std::pair<const Proto*, std::uint32_t>, int> sites;
  int stepping = 0;          // runs that stop at statements
  bool allPatched = false;   // every statement start of every body is patched
  std::size_t patchedProtos = 0;  // bodies patched while allPatched
  DebugProbe* probe = nullptr;
  // Units whose code never stops for stepping (the built-in packages).
  std::set<const CheckedUnit*> noStops;
  // Whether the debugger may look into stored code of an owner other than
  // the session user (setDebugReach); none: never.
  DebugReach reach;
};

// Makes a run's stacks the session's for the life of the object; the
// stacks of the run active before are moved aside (their buffers stay put,
// so that run's frame and register pointers stay valid) and come back after.
struct Session::Activation {
  Session& s;
  RunContext* run;
  Stacks& data;
  RunContext* prev;
  Stacks displaced;
  std::uint64_t prevLimit;

  Activation(Session& session, RunContext* r, Stacks& d) : s(session), run(r), data(d), prev(session.activeRun_) {
    // Code run from inside a foreign call finds its caller's frames whole.
    s.settleFrameless();
    prevLimit = s.stepLimit_;
    displaced.stack = std::move(s.stack_);
    displaced.frames = std::move(s.frames_);
    displaced.held = std::move(s.held_);
    if (prev) prev->live_ = &displaced;
    s.stack_ = std::move(data.stack);
    s.frames_ = std::move(data.frames);
    s.held_ = std::move(data.held);
    const std::uint64_t user = prev ? prev->userLimit_ : s.stepLimit_;
    s.activeRun_ = run;
    if (run) {
      run->live_ = nullptr;
      run->userLimit_ = user;
      // The step check also polls the run's interrupt request.
      s.stepLimit_ = user && user < kPollInterval ? user : kPollInterval;
    } else {
      s.stepLimit_ = user;
    }
  }
  ~Activation() {
    data.stack = std::move(s.stack_);
    data.frames = std::move(s.frames_);
    data.held = std::move(s.held_);
    if (run) run->live_ = &data;
    s.stack_ = std::move(displaced.stack);
    s.frames_ = std::move(displaced.frames);
    s.held_ = std::move(displaced.held);
    s.activeRun_ = prev;
    if (prev) prev->live_ = nullptr;
    s.stepLimit_ = prevLimit;
  }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;
};

}  // namespace engine::vm
