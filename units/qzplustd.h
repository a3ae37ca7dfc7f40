// The session's standard extensions: built-in packages given to every
// compile, registered at the session's creation for each built-in package
// flagged as one.
#pragma once

#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

inline constexpr std::size_t kQzpluStdExtensionsMax = 128;

// Appends the built-in package owner.name (its specification image) to the
// table: 0, qzplu 9 (name) when the session registered no such built-in
// package image, qzplu 14 (name) when the table is full.
common::MsgCode qzplustdextension(common::Env& env, qzpcx& cx, std::string_view owner,
                                  std::string_view name);
// True when the unit is the built-in unit of a standard extension.
bool qzpluisstdextension(const qzpcx& cx, const qzppu& unit);

inline constexpr common::MsgCode kQzpluNotBuiltin = common::msgcode("qzplu", 9);
inline constexpr common::MsgCode kQzpluStdExtensionsFull = common::msgcode("qzplu", 14);

}  // namespace qz
