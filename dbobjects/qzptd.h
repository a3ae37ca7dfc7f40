// Datatype descriptors: the datatype of a column, a type attribute, a
// method parameter or result, or a collection's element. A plain value with
// exactly one holder.
#pragma once

#include <cstdint>
#include <string>

namespace common { class Env; }

namespace qz {

class qzpdb;
struct qzpso;

struct qzptd {
  std::string owner;     // empty for built-in types
  std::string name;      // NUMBER, VARCHAR2, an object type's name
  std::string modifier;  // such as REF; empty when none
  std::int32_t length = 0;
  std::int32_t precision = 0;
  std::int32_t scale = 0;

  // Field by field, for copies and tests. Whether two descriptors describe
  // the same datatype is qzptdissame's question, not this one's.
  bool operator==(const qzptd&) const = default;
};

// The display text: "[modifier ][owner.]name[(p[, s]) | (len)]"; the owner
// only when `withOwner` and there is one.
std::string qzptdtext(const qzptd& type, bool withOwner);

// Whether the two describe the same datatype: the same owner (or none);
// with owners, the same modifier (or none), without them the modifiers do
// not count; the same name, which must be there; the same length,
// precision and scale. Names compare exactly.
bool qzptdissame(const qzptd& a, const qzptd& b);

// The object type the datatype names: none for a built-in type, an owner
// the node does not list or a name the owner's (synchronised) type list
// does not hold.
qzpso* qzptd2type(common::Env& env, qzpdb& db, const qzptd& type);

}  // namespace qz
