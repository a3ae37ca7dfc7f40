// The run-time constraints (length, precision, range, NOT NULL) of a
// checked type, as values are converted and checked against them.
#pragma once

#include "engine/bytecode.h"

namespace engine {
struct Type;
}  // namespace engine

namespace engine::vm {

// A default spec (no constraints) for types that are not scalar.
TypeSpec specOf(const Type* t);

}  // namespace engine::vm
