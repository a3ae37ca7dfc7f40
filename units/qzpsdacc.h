// The abort check of the engine service vector: a callback the engine's
// interrupt poll calls every so many statements of a run, through which the
// host gets the thread back for a moment (a windowed host repaints and reads
// its stop keys) and the remote debugger's request word is read.
#pragma once

#include <cstddef>
#include <functional>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
struct qzpsd;

inline constexpr std::size_t kQzpsdAbortCheck = 22;

// What the abort check calls while a run goes on: the host's poll. It is
// called at most once per interval of run time, never from inside itself.
struct qzpsdpoll {
  std::function<void()> poll;
  int intervalMs = 20;
};

// Puts the abort check into its slot of the session's service vector (made
// first when the session has none), in place: the engine reads the slot on
// each poll, so the check works from the next poll on.
common::MsgCode qzpsdenableacc(common::Env& env, qzpcx& cx);
// Gives the session's abort check the host's poll (an empty poll removes it).
void qzpsdsetpoll(qzpcx& cx, qzpsdpoll poll);

// The abort check: runs the host's poll when its interval has passed.
// Answers 0 (nothing asked): the remote debugger's request word is read by
// the run's interrupt check right after it, with the pause a stop key asked
// for during the poll.
int qzpsdabortcheck(qzpcx& cx);
// The abort check in the session's vector, or null when it is not enabled.
using qzpsdacc = int (*)(qzpcx& cx);
qzpsdacc qzpsdgetacc(const qzpsd* sd);

}  // namespace qz
