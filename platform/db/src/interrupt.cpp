// Ending a running statement on request: the storage's progress handler and
// stored code ask the session's interrupt check while a statement runs.
#include "connection.h"

namespace db::detail {

namespace {

// A statement shorter than this never asks: quick statements (those a
// window runs to fill a tree, say) never hand the host its moment.
constexpr auto kQuiet = std::chrono::milliseconds(100);

}  // namespace

Connection::Running::Running(Connection& c) : c_(c) {
  if (c_.running_++ == 0) {
    c_.interrupted_ = false;
    c_.runningSince_ = std::chrono::steady_clock::now();
  }
}

bool Connection::interruptRequested() {
  if (interrupted_) return true;
  // Our own statements outside a user statement, and a check asked from
  // inside itself, go on.
  if (!interruptCheck_ || running_ == 0 || inCheck_) return false;
  if (std::chrono::steady_clock::now() - runningSince_ < kQuiet) return false;
  inCheck_ = true;
  // The check lives on through its call even if it replaces itself there.
  const std::function<bool()> check = interruptCheck_;
  const bool stop = check();
  inCheck_ = false;
  interrupted_ = interrupted_ || stop;
  return interrupted_;
}

int Connection::progressThunk(void* self) {
  auto& c = *static_cast<Connection*>(self);
  // Our own statements (the rollback that undoes an ended statement's
  // work among them) always run to their end.
  if (c.internal_) return 0;
  return c.interruptRequested() ? 1 : 0;
}

}  // namespace db::detail
