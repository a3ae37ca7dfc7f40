// Dependencies on database objects: a client unit compiled against a table
// or view (its %ROWTYPE, %TYPE or the tables its SQL names) depends on a
// dependency stub, a unit that carries only the object's name, and a client
// unit calling a stored subprogram depends on that subprogram's stub. DDL
// the session's connection commits is noted as it happens, and DDL of other
// processes is seen by the database's schema version; both are acted on at
// the next compile: the units that depend on a changed object lose their
// compiled form, so they compile again against what the database holds now.
// Until then a running unit's statements are refused when what they read
// changed. In release mode a unit keeps no dependency list but the layouts
// it read, compared at each sync after DDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "db/ddl_event.h"
#include "engine/db_layout.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;
class qzppu;

// A compiled form that lost the right to run (what it reads changed) but
// could not be dropped then, because a run held its unit: it is dropped at
// the first sync after the run let go, and refused to read meanwhile.
struct qzpndowed {
  qzppu* unit = nullptr;
  const engine::CheckedUnit* form = nullptr;
  std::string why;
};

// What the session watches: the connection its stubs were made on and the
// DDL committed there since the last compile.
struct qzpndwatch {
  std::vector<qzpndowed> owed;  // kept across connections: a form stays stale
  // Release mode: the layouts each compiled form read, in place of
  // dependency stubs.
  struct layouts {
    qzppu* unit = nullptr;
    const engine::CheckedUnit* form = nullptr;
    std::vector<engine::dblink::LayoutRead> reads;
  };
  std::vector<layouts> released;
  // The pending DDL count and other connections' commit count at which a
  // form was last found fit to read.
  struct mark {
    std::size_t heard = 0;
    long long elsewhere = -1;
    bool operator==(const mark&) const = default;
  };
  std::vector<std::pair<const engine::CheckedUnit*, mark>> fit;
  db::Session* database = nullptr;
  std::uint64_t serial = 0;  // of `database`: another session may come at its address
  std::string identity;  // user@database of `database`: a new session of the same keeps what was compiled
  std::vector<db::DdlEvent> pending;
  // The database's schema version at the last sync: a change that no event
  // told of was committed by another process.
  long long schemaVersion = -1;
  // Other connections' commit count when last looked at, and whether the
  // schema version moved from the sync's since (during a run).
  long long dataVersion = -1;
  engine::dblink::CommitsElsewhere elsewhere;
  bool schemaMoved = false;
  db::DdlSubscription subscription;  // last: it goes first
};

// One table, view or synonym a compile described, with a digest of its
// columns; the session's describer, noting each.
using qzpndobject = engine::dblink::LayoutRead;
using qzpnddescriber = engine::dblink::NotingDescriber;

// The describer of a compile without a database: it describes nothing and
// notes the first table or view asked for, so that a unit that needs the
// database does not pass as compiled (it compiles at its next use once
// connected).
class qzpndoffline final : public engine::RowDescriber {
 public:
  bool describe(std::string_view owner, std::string_view table, std::vector<engine::ColumnInfo>& columns) override;
  bool describeQuery(std::string_view query, std::vector<engine::ColumnInfo>& columns) override;
  std::string failure() const override { return failure_; }
  // The first object asked for ("OWNER.NAME" or "NAME"), or "" when none was.
  const std::string& first() const { return first_; }

 private:
  std::string first_;
  std::string failure_;
};

// The database session of the session's main connection, or null.
db::Session* qzpnddatabase(common::Env& env, qzpcx& cx);

// Brings the watch up to date before a compile: a new connection drops the
// stubs made on the old one; noted DDL invalidates the dependants of every
// stub whose object changed; a schema version that moved (DDL of another
// process, which no event tells of) has every stub's object described again
// and compared. Does nothing inside a nested compile.
void qzpndsync(common::Env& env, qzpcx& cx);

// The dependency stubs of the objects a compile described, made in the
// unit's namespace where missing (one stub per object, shared by every
// unit compiled against it); they become the unit's dependency depends-on
// list. In release mode (restricted) the list stays empty and the layouts
// the compiled form read are kept in the watch instead.
void qzpnddon(common::Env& env, qzpcx& cx, qzppu& unit, const std::vector<qzpndobject>& described);
// The units whose dependency depends-on list holds the stub; none in
// release mode.
std::vector<qzppu*> qzpndrdon(qzpcx& cx, qzppu& stub);
// Invalidates, with cascade, every unit that depends on the stub; a unit
// that a run holds is owed its invalidation (see qzpndowed).
common::MsgCode qzpndinvalidate(common::Env& env, qzppu& stub);

// Owes the unit's compiled form its invalidation (see qzpndowed): for a
// unit a run holds, whose form cannot go now.
void qzpndowe(qzpcx& cx, qzppu& unit, std::string why);

// Why code of the compiled form `unit` may not read the database now (its
// table changed since it was compiled, by DDL the session ran since the
// last sync, or earlier with its unit held by a run), or empty. Asked by
// the engine before each statement the code runs.
std::string qzpndstale(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit);

}  // namespace qz
