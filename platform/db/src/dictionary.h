// The dictionary: views owned by SYS over the catalog (catalog.h), readable
// by every user and showing only what the session user may see: its own
// objects, objects granted to it or to PUBLIC, and everything to holders of
// SELECT ANY TABLE. Also DUAL.
#pragma once

#include "connection.h"

namespace db::detail {

// Creates (or brings up to date) the dictionary's tables and views.
Status ensureDictionary(Connection& conn);

// The condition under which the session user may see the object o (an
// alias of "SYS.OBJECTS"), for SQL of our own.
std::string_view visibleObject();

}  // namespace db::detail
