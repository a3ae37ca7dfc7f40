// A value crossing the statement interface: NULL, integer, real, text, raw
// bytes or an exact NUMBER. Queries give every NUMBER as core::Number; the
// integer and real forms are accepted from callers as binds.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/number.h"

namespace db {

struct Null {
  bool operator==(const Null&) const = default;
};
using Bytes = std::vector<unsigned char>;
using Value = std::variant<Null, std::int64_t, double, std::string, Bytes, core::Number>;

inline bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }

// The value as text: NULL gives "", numbers their shortest exact rendering,
// raw bytes upper-case hexadecimal.
std::string toText(const Value& v);

// External datatype codes of the client interfaces.
namespace type {
inline constexpr int kVarchar2 = 1;
inline constexpr int kNumber = 2;
inline constexpr int kLong = 8;
inline constexpr int kRowid = 11;
inline constexpr int kDate = 12;
inline constexpr int kRaw = 23;
inline constexpr int kLongRaw = 24;
inline constexpr int kChar = 96;
}  // namespace type

}  // namespace db
