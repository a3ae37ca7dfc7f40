// The values of the session's host variables (:NAME outside triggers) while
// code runs, installed per engine session (vm::Session::setHostValues). The
// compiler learns their types through HostVariables (compile.h).
#pragma once

#include <string_view>

#include "engine/value.h"

namespace engine::vm {

class HostValues {
 public:
  virtual ~HostValues() = default;
  // The value of host variable `name`: 0, or the number of the exception
  // to raise (6502 when the variable cannot be read as a value).
  virtual int get(std::string_view name, Value& out) = 0;
  // Assigns `value`, converted to the variable's type: 0, or the number of
  // the exception to raise (6502 when it does not fit).
  virtual int set(std::string_view name, const Value& value) = 0;
};

}  // namespace engine::vm
