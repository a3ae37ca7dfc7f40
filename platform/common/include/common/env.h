// The process-wide environment: made by the host, handed first to almost
// every operation. Carries the error stack, the diagnostic output and the
// handles of the services the host set up.
#pragma once

#include <any>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "common/errors.h"

namespace common {

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  ErrorStack& errors() { return errors_; }
  const ErrorStack& errors() const { return errors_; }

  // Where diagnostics that have no other home are written (stderr unless
  // the host redirects them).
  std::FILE* diag() const { return diag_; }
  void setDiag(std::FILE* f) { diag_ = f ? f : stderr; }
  void diagLine(std::string_view text);

  // Data attached to a message code for the life of the environment, shared
  // by every session of the process (e.g. the last failure of a bridge kept
  // under that bridge's codes). An empty value means nothing is attached.
  void setErrorData(MsgCode code, std::any data);
  const std::any* errorData(MsgCode code) const;

 private:
  std::unordered_map<MsgCode, std::any> errorData_;
  ErrorStack errors_;
  std::FILE* diag_ = stderr;
};

}  // namespace common
