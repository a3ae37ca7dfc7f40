// The abort check: the host's moment during a run, at most once per interval.
#include "units/qzpsdacc.h"

#include <chrono>

#include "foundation/qzpcx.h"
#include "units/qzpsd.h"

namespace qz {

struct qzpsdaccstate {
  qzpsdpoll poll;
  std::chrono::steady_clock::time_point last{};
  bool inPoll = false;
};

namespace {

qzpsdaccstate& stateOf(qzpsd& sd) {
  if (!sd.acc) sd.acc = std::make_shared<qzpsdaccstate>();
  return *sd.acc;
}

}  // namespace

common::MsgCode qzpsdenableacc(common::Env& env, qzpcx& cx) {
  if (!cx.serviceVector) cx.serviceVector = qzpsdcreate(env);
  cx.serviceVector->slots[kQzpsdAbortCheck] = reinterpret_cast<void (*)()>(&qzpsdabortcheck);
  stateOf(*cx.serviceVector);
  return 0;
}

void qzpsdsetpoll(qzpcx& cx, qzpsdpoll poll) {
  if (!cx.serviceVector) return;
  stateOf(*cx.serviceVector).poll = std::move(poll);
}

int qzpsdabortcheck(qzpcx& cx) {
  qzpsd* sd = cx.serviceVector.get();
  if (!sd || !sd->acc) return 0;
  qzpsdaccstate& st = *sd->acc;
  // A poll that runs code which polls again (a nested run) does not poll
  // once more: the host's moment is not re-entered.
  if (!st.poll.poll || st.inPoll) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now - st.last < std::chrono::milliseconds(st.poll.intervalMs)) return 0;
  st.inPoll = true;
  // The state and the poll live on through the poll even if the host
  // replaces them there.
  std::shared_ptr<qzpsdaccstate> keep = sd->acc;
  const std::function<void()> poll = keep->poll.poll;
  poll();
  keep->inPoll = false;
  keep->last = std::chrono::steady_clock::now();
  return 0;
}

qzpsdacc qzpsdgetacc(const qzpsd* sd) {
  return sd ? reinterpret_cast<qzpsdacc>(sd->slots[kQzpsdAbortCheck]) : nullptr;
}

}  // namespace qz
