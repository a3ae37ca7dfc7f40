// The schema version, the objects a statement read and stored units
// compiled again, for code compiled against the database (db/schema_watch.h).
#include "db/schema_watch.h"

#include <atomic>

#include "connection.h"
#include "dictionary_changes.h"
#include "db/session.h"
#include "unit_store.h"

namespace db {

// Answers a caller's questions about whether what it compiled or read may be out of date, mostly
// by passing them to the session's connection. The version calls check first that the connection
// is open, and the two returning a plain number give -1 when it is not. The count of committed DDL
// belongs to the process rather than to a session.
long long schemaVersion(Session& session) {
  detail::Connection& c = session.connection();
  return c.isOpen() ? c.schemaVersion() : -1;
}

DictionaryVersion dictionaryVersion(Session& session) {
  detail::Connection& c = session.connection();
  if (!c.isOpen()) return {};
  return {c.schemaVersion(), detail::dictionaryChanges(c)};
}

long long commitsElsewhere(Session& session) {
  detail::Connection& c = session.connection();
  return c.isOpen() ? c.dataVersion() : -1;
}

namespace detail {
std::atomic<std::uint64_t> ddlCommitted{0};
}  // namespace detail

// The acquire load makes visible what a thread wrote before raising the counter with a release
// operation.
std::uint64_t ddlCommittedInProcess() { return detail::ddlCommitted.load(std::memory_order_acquire); }

std::vector<std::string> objectsLastRead(Session& session) { return session.connection().reads(); }

std::vector<std::string> synonymsLastRead(Session& session) { return session.connection().synonymsResolved(); }

bool revalidateUnit(Session& session, std::string_view owner, std::string_view name, std::string_view type) {
  bool valid = false;
  const Status st = detail::revalidateUnit(session.connection(), std::string(owner), std::string(name),
                                           std::string(type), valid);
  // A failed attempt and a unit that stays invalid both give false.
  return st && valid;
}

}  // namespace db
