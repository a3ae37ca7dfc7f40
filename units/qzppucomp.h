// Compiling a program unit through the compiler: messages are kept on the
// unit, the units it used become its depends-on list, and the units that
// depend on it are invalidated unless its specification came out the same.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzppu;

// Compile results.
inline constexpr int kQzppuCompileOk = 0;
inline constexpr int kQzppuCompileErrors = 1;
inline constexpr int kQzppuCompileFailed = 2;
inline constexpr int kQzppuCompileCancelled = 3;
// Sources longer than this are compiled only after a question, while the
// session's large-source confirmation is on.
inline constexpr std::size_t kQzppuLargeSource = 90000;

int qzppucompile(common::Env& env, qzppu& unit);
// Adds a compiler message at a position of the whole source, filed in the
// piece (leading, main, trailing) the position lies in.
common::MsgCode qzppucmsg(common::Env& env, qzppu& unit, std::uint32_t number, std::uint32_t second,
                          std::uint32_t line, std::uint32_t column, std::string_view text);
// A specification compiled again invalidates its own body (with cascade),
// even when its signature is unchanged: the body's code
// stands on the earlier specification's declarations (its variables'
// storage, the subprograms it implements) and compiles again at next use.
common::MsgCode qzppuinvbody(common::Env& env, qzppu& spec);
// After a compile of a base unit: dependants invalidated (with cascade)
// unless the compile had no errors and the specification's signature is
// unchanged, or the unit is a package body; a specification's own body is
// invalidated in any case (qzppuinvbody); then the unit's clashes
// (dependency stubs of its name) are removed.
common::MsgCode qzppuluapply(common::Env& env, qzppu& unit, bool specChanged,
                             const std::vector<qzppu*>& dependants, int errors);

inline constexpr common::MsgCode kQzppuAskClash = common::msgcode("qzppu", 1);
inline constexpr common::MsgCode kQzppuAskLarge = common::msgcode("qzppu", 5);
inline constexpr common::MsgCode kQzppuNoCompiler = common::msgcode("qzppu", 15);
// A unit stored without its source cannot be compiled (or edited) again.
inline constexpr common::MsgCode kQzppuNoSource = common::msgcode("qzppu", 26);
// An empty source is not handed to the compiler: the compile ends with
// errors and this error.
inline constexpr common::MsgCode kQzpluEmptySource = common::msgcode("qzplu", 21);

}  // namespace qz
