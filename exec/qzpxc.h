// Execution contexts: one run of an entry point of a program unit. The
// session keeps every context in its list of all runs, the suspended and
// running ones also in its run list. Running code needs the engine; so far a
// context is made and destroyed with its session.
#pragma once

#include <cstdint>
#include <memory>

#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

class qzpxc {
 public:
  enum State { New = 0, Ready = 1, Running = 2, Suspended = 3, Ended = 4, Failed = 5 };
  qzpcx* session = nullptr;
  State state = New;
  bool destroyAfterRun = false;
  // A key the run caches between engine calls; every closed kernel-call
  // bracket clears it.
  const void* cachedKey = nullptr;
  common::ObserverList notifyTarget;
};

enum : std::uint32_t { kQzpxcSelfDestroy = 0x400 };
struct qzpxcattrs {
  std::uint32_t mask = 0;
  int selfDestroy = 0;
};

// The new context, kept in the session's list of all runs (which owns it).
qzpxc* qzpxccreate(common::Env& env, qzpcx& cx, const qzpxcattrs& attrs);
// Takes the context out of every list of its session and frees it.
common::MsgCode qzpxcdestroy(common::Env& env, qzpxc* xc);

}  // namespace qz
