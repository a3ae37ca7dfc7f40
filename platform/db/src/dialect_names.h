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
// exists, the session user's name (so the error names it). Synonyms are
// followed through chains to the object at the end.
std::string resolveObject(Connection& c, const std::string* owner, const std::string& name);

// Follows owner.name while it is a synonym, to the object its chain ends at
// (which need not exist); each synonym passed is noted on the connection.
// False when the chain comes round again.
bool followSynonyms(Connection& c, std::string& owner, std::string& name);

// The object a name written without owner means through a synonym: the
// user's private synonym, else (orPublic) a public one, followed to the
// chain's end. False when there is no such synonym or its chain is a loop.
bool unqualifiedSynonym(Connection& c, const std::string& user, const std::string& name, std::string& owner,
                        std::string& out, bool orPublic = true);

// The column names of a stored table or view, upper case.
std::vector<std::string> columnsOf(Connection& c, const std::string& stored);

}  // namespace db::detail
