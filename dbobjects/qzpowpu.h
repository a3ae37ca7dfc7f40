// Client program units loaded from stored units: the session keeps a
// stored unit it loaded as a stub, in its owner's namespace, whose remote
// name is the stored unit's owner and name. These are the look-ups from
// the model to such stubs.
#pragma once

#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpow;
class qzppu;
struct qzpso;

// A database-resident unit without a remote name; a stored unit or remote
// name without owner; no stored unit given.
inline constexpr common::MsgCode kQzpsoNoRemote = common::msgcode("qzpso", 1);
inline constexpr common::MsgCode kQzpsoNoOwner = common::msgcode("qzpso", 2);
inline constexpr common::MsgCode kQzpsoNoUnit = common::msgcode("qzpso", 3);

// The stored units loaded in the namespaces of the database node's owners
// whose remote name is the pattern ("*": every name), of the kind mask, owner by
// owner in the node's order (the owner list is read first if needed).
// Empty when nothing matches or the session has no database node.
std::vector<qzppu*> qzpowpumtch(common::Env& env, qzpcx& cx, std::string_view pattern, std::uint32_t kinds);

// The client program unit loaded from the stored unit `unit` of `owner`:
// a loaded unit of its kind whose remote name and owner are the unit's;
// null when none is loaded. A code when the unit or owner is missing, or
// a loaded unit of the owner has no remote name or owner (the messages
// are pushed).
common::MsgCode qzpso2qzppu(common::Env& env, qzpcx& cx, const qzpow* owner, const qzpso* unit, qzppu*& out);

}  // namespace qz
