// The ICD registry of a session: the native implementation tables of the
// built-in packages, one row per package, handed to the engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

struct qzpcdrow {
  const void* table = nullptr;
  std::string package;
  std::size_t count = 0;
};

common::MsgCode qzpcdregister(common::Env& env, qzpcx& cx, const void* table,
                              std::string_view package, std::size_t count);
// Frees the session's rows (shared rows go with their last session).
void qzpcddestroy(common::Env& env, qzpcx& cx);

}  // namespace qz
