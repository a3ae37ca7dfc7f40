// The process-wide environment: made by the host, handed first to almost
// every operation. Carries the error stack, the diagnostic output and the
// handles of the services the host set up.
#pragma once

#include <cstdio>
#include <string>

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

 private:
  ErrorStack errors_;
  std::FILE* diag_ = stderr;
};

}  // namespace common
