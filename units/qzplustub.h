// Source stubs: the program unit that stands, in the session, for a stored
// program unit of the database (a stop of the debugger in code the session
// does not hold). It lives in the owner's namespace (a child of the
// owners' namespace), is read-only, and carries the source the database
// keeps for the unit.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;
class qzpns;
class qzppu;

// The stored unit of that owner and name the session holds already, of
// one of the kinds (0: any); none when it holds none.
qzppu* qzppuownerpufind(common::Env& env, qzpcx& cx, std::string_view owner,
                        std::string_view name, std::uint32_t kinds);
// The namespace of the owner's stored units, made when missing; none
// (error pushed) when it cannot be made.
qzpns* qzpluownerns(common::Env& env, qzpcx& cx, std::string_view owner);
// The unit for the stored unit owner.name: the one the session holds, else
// a new source stub made from the source read through `database` (only
// bound values reach it). A kind narrows the stored type asked for (a body
// kind of a package or type, a procedure or a function); 0 takes the
// first of package body, type body, procedure and function that the
// database has. None, with qzplu 22 (name, owner) pushed, when the database
// keeps no such unit, or the database's error when it cannot be asked.
// Nothing is left behind when none is made.
qzppu* qzplucreatesourcestub(common::Env& env, qzpcx& cx, db::Session& database,
                             std::string_view owner, std::string_view name, std::uint32_t kind);

// Whether the database keeps a trigger owner.name. A trigger is no program
// unit: its body takes no breakpoint at a line (an exception breakpoint
// stops in it, and a step goes into it). False too when it cannot be asked.
bool qzplustoredtrigger(common::Env& env, db::Session& database, std::string_view owner, std::string_view name);

inline constexpr common::MsgCode kQzpluNoStoredUnit = common::msgcode("qzplu", 22);

}  // namespace qz
