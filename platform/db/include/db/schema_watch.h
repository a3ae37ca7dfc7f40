// What code compiled against a database needs to follow its schema: the
// schema version, which every committed schema change moves (this process's
// or another's), the version of what the dictionary lists (grants and
// stored code too), the tables and views a statement reads, and stored
// units compiled again on their next use after DDL left them INVALID.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Session;

// The database's schema version as the session sees it now; -1 when it is
// not logged on.
long long schemaVersion(Session& session);

// What the dictionary lists as the session sees it now: the schema version
// with the count of committed changes to users, privileges, stored objects
// and grants, which DDL, GRANT and REVOKE of any process move (DML and
// queries do not). Equal versions: nothing the dictionary lists changed in
// between. Both -1 when the session is not logged on.
struct DictionaryVersion {
  long long schema = -1;
  long long changes = -1;
  bool operator==(const DictionaryVersion&) const = default;
};
DictionaryVersion dictionaryVersion(Session& session);

// Moves whenever another connection, of this process or another, commits
// anything (data too); the session's own commits leave it where it was. So
// a cache that followed the session's own change exactly may take the
// dictionary's version read before this as its own while this stands
// still. -1 when the session is not logged on.
long long commitsElsewhere(Session& session);

// DDL statements that connections of this process have committed so far:
// it moves at once where asking the database (commitsElsewhere) costs a
// read of the file.
std::uint64_t ddlCommittedInProcess();

// The tables and views the session's last prepared statement reads, as
// stored ("OWNER.NAME"), those behind a view with the view; the catalog's
// own are left out. Read it right after the prepare.
std::vector<std::string> objectsLastRead(Session& session);

// The synonyms the session's last prepared statement named ("OWNER.NAME",
// PUBLIC for a public synonym): pointed elsewhere, they change what the
// statement reads though no table it read changed. Read it right after the
// prepare.
std::vector<std::string> synonymsLastRead(Session& session);

// A stored unit (PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY, TYPE, TYPE
// BODY) that DDL of what it depends on left INVALID is compiled again, the
// INVALID units it depends on first; when it still does not compile its
// messages are in ALL_ERRORS. Inside the session's open transaction the
// compile belongs to it (a rollback leaves the unit INVALID, compiled again
// at its next use); otherwise it is committed at once. True when the unit
// is VALID afterwards.
bool revalidateUnit(Session& session, std::string_view owner, std::string_view name, std::string_view type);

}  // namespace db
