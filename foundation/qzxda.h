// Date errors. The date services report a failed conversion by its error
// number; the session turns it into error qzxda 1 carrying the error's
// message text. While the engine runs the session's code, the error is raised
// into the engine instead, which unwinds to the protected engine call.
#pragma once

#include <functional>
#include <string>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

inline constexpr common::MsgCode kDateError = common::msgcode("qzxda", 1);

// What the date-error callback needs of the session whose code the engine runs.
class qzxdaSession {
 public:
  virtual ~qzxdaSession() = default;
  // True while an engine run of the session is active (its date-error mode flag).
  virtual bool raisesDateErrors() const = 0;
  // Raises the date error number into the engine as a kernel error (by
  // throwing the engine's error type). Should not return.
  virtual void raiseDateError(int error) = 0;
};

// The date callback record the session makes when it starts the date services.
class qzxda {
 public:
  explicit qzxda(common::Env& env) : env_(env) {}
  common::Env& env() const { return env_; }

  // Stored by an execution run when it starts running the session's code.
  void setSession(qzxdaSession* session) { session_ = session; }
  qzxdaSession* session() const { return session_; }

  // The message text of a date error number, from the database client's
  // messages; installed by the database layer. Without it the text is
  // "date conversion error <n>".
  std::function<std::string(int error)> messageText;

 private:
  common::Env& env_;
  qzxdaSession* session_ = nullptr;
};

// Handles a failed date conversion: pushes qzxda 1 with the error's text;
// then, when the session raises date errors, raises the error into the
// engine (no return). Otherwise returns qzxda 1 to the caller of the date
// service, which treats its call as failed.
common::MsgCode qzxdaerrhnd(qzxda& ctx, int dateError);

// Runs one date-service call that answers 0 or a date error number, and
// handles its failure as above.
template <class DateCall>
common::MsgCode qzxdacall(qzxda& ctx, DateCall&& call) {
  int error = call();
  return error == 0 ? 0 : qzxdaerrhnd(ctx, error);
}

}  // namespace qz
