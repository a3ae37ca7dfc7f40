// The object a synonym names, for code compiled against the database
// (db/synonyms.h); the dialect's own resolution does the work.
#include "db/synonyms.h"

#include "connection.h"
#include "db/session.h"
#include "dialect_names.h"

namespace db {

bool resolveSynonym(Session& session, const std::string& owner, const std::string& name, bool orPublic,
                    std::string& ownerOut, std::string& nameOut) {
  detail::Connection& c = session.connection();
  if (!c.isOpen()) return false;
  std::string o, n;
  if (!detail::unqualifiedSynonym(c, owner, name, o, n, orPublic)) return false;
  ownerOut = std::move(o);
  nameOut = std::move(n);
  return true;
}

}  // namespace db
