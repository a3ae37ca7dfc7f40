// The model as an indented text, every list opened (and so read from the
// dictionary when it was not): an owner, its stored units with their
// compile errors, tables and views with columns and triggers, and object
// types with attributes and methods. Two blanks per level.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpdb;

// Every owner, or only the one of that exact name (kQzpowNoOwner when the
// model has none); 0 or the first failure's code (what was read before it
// is printed).
common::MsgCode qzpdbtree(common::Env& env, qzpdb& db, std::optional<std::string_view> owner, std::string& out);

}  // namespace qz
