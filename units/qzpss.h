// Stubs of stored subprograms in the session: when client code names a
// procedure, function or package that only the database keeps, the session
// makes and compiles its stub (a unit whose code passes each call through
// STPROC to the database) in a namespace of the owner's, and hands that to
// the compiler. A stub is made once per connection and stays until the
// stored unit's specification changes or the connection does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }
namespace db {
class Session;
struct DdlEvent;
}  // namespace db

namespace qz {

class qzpcx;
class qzppu;

// The stub of owner.name (owner empty: the connected user's), compiled;
// null when the session is not connected or the database keeps no such
// procedure, function or package. A stored unit that cannot be called from
// here (invalid in the database, parameters of other types, a stub that
// does not compile) prints why and raises kernel error 6540 into the
// compile that asked.
qzppu* qzpssfind(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name);
// Whether the unit is such a stub.
bool qzpsscall(const qzppu& unit);
// The body of a package stub, or null.
qzppu* qzpssbody(common::Env& env, qzpcx& cx, qzppu& spec);
// After DDL on a stored unit: its stub, when its specification changed or
// it is gone, is dropped after the units compiled against it are
// invalidated.
void qzpssddl(common::Env& env, qzpcx& cx, db::Session& database, const db::DdlEvent& event);
// For a compile message about a member of a stub's package that the stub
// does not carry (a variable, constant, cursor or exception of the stored
// package), named at `offset` of `text`: the message to show instead;
// empty otherwise.
std::string qzpssmembernote(qzpcx& cx, std::string_view text, std::uint32_t offset);
// Drops every stub, invalidating what was compiled against them (the
// connection changed).
void qzpssdropall(common::Env& env, qzpcx& cx);

inline constexpr common::MsgCode kQzpssCannotCall = common::msgcode("qzpss", 1);
inline constexpr common::MsgCode kQzpssInvalid = common::msgcode("qzpss", 2);
inline constexpr common::MsgCode kQzpssLeftOut = common::msgcode("qzpss", 3);
inline constexpr common::MsgCode kQzpssStubFailed = common::msgcode("qzpss", 4);

}  // namespace qz
