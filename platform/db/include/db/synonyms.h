// Synonyms as code compiled against the database reads them: the object a
// name means when it is a synonym, chains followed to their end.
#pragma once

#include <string>

namespace db {

class Session;

// When owner.name is a synonym (or, with orPublic, when it is none and
// PUBLIC.name is), the object at the end of its chain: true with that
// object's owner and name, which need not exist. False when no synonym
// bears the name, when its chain comes round again, or when the session is
// not logged on.
bool resolveSynonym(Session& session, const std::string& owner, const std::string& name, bool orPublic,
                    std::string& ownerOut, std::string& nameOut);

}  // namespace db
