// Datatype descriptors: the datatype of a column, a type attribute, a
// method parameter or result, or a collection's element. A plain value with
// exactly one holder.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

struct qzptd {
  std::string owner;     // empty for built-in types
  std::string name;      // NUMBER, VARCHAR2, an object type's name
  std::string modifier;  // such as REF; empty when none
  std::int32_t length = 0;
  std::int32_t precision = 0;
  std::int32_t scale = 0;

  bool operator==(const qzptd&) const = default;
};

// The display text: "[modifier ][owner.]name[(p[, s]) | (len)]"; the owner
// only when `withOwner` and there is one.
std::string qzptdtext(const qzptd& type, bool withOwner);

}  // namespace qz
