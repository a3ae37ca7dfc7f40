// The run-time constraints (length, precision, range, NOT NULL) of a
// checked type, as values are converted and checked against them.
#pragma once

#include <cstdint>

#include "engine/bytecode.h"
#include "engine/types.h"

namespace engine {
struct Type;
}  // namespace engine

namespace engine::vm {

// A default spec (no constraints) for types that are not scalar.
TypeSpec specOf(const Type* t);

// Whether a whole number goes into a value of the type (a checked Type or
// its TypeSpec) unchanged: HVS_INTEGER within its range, NUMBER without
// precision or with a scale that keeps integers. The run loop's Coerce,
// frameless calls and natives' results take this short cut before the
// full conversion.
template <class T>
[[gnu::always_inline]] inline bool wholeFitsAsIs(std::int64_t v, const T& t) {
  const auto k = static_cast<TypeKind>(t.kind);
  // One compare for the 32-bit bound (the value survives the narrowing).
  if (k == TypeKind::Integer)
    return static_cast<std::int32_t>(v) == v && (!t.hasRange || (v >= t.low && v <= t.high));
  return k == TypeKind::Number && t.precision <= 0 && (t.scale == kNoScale || t.scale >= 0);
}

}  // namespace engine::vm
