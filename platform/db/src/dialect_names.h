// Name resolution of the dialect: which stored object a written name means.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connection.h"

namespace db::detail {

// Dictionary views and DUAL: owned by SYS, readable by everyone.
bool isDictionaryName(std::string_view name);

// The stored name ("OWNER.NAME") of a table, view or sequence written as
// [owner.]name. Without owner: the session user's object, then the user's
// private synonym, then a public synonym, then a dictionary object; when none
// exists, the session user's name (so the error names it).
std::string resolveObject(Connection& c, const std::string* owner, const std::string& name);

// The column names of a stored table or view, upper case.
std::vector<std::string> columnsOf(Connection& c, const std::string& stored);

}  // namespace db::detail
