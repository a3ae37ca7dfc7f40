// Dependencies on database objects: a client unit compiled against a table
// or view (its %ROWTYPE, %TYPE or the tables its SQL names) depends on a
// dependency stub, a unit that carries only the object's name, and a client
// unit calling a stored subprogram depends on that subprogram's stub. DDL
// the session's connection commits is noted as it happens, and DDL of other
// processes is seen by the database's schema version; both are acted on at
// the next compile: the units that depend on a changed object lose their
// compiled form, so they compile again against what the database holds now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "db/ddl_event.h"
#include "engine/db_link.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;
class qzppu;

// What the session watches: the connection its stubs were made on and the
// DDL committed there since the last compile.
struct qzpndwatch {
  db::Session* database = nullptr;
  std::string identity;  // user@database of `database`: a new session of the same keeps what was compiled
  std::vector<db::DdlEvent> pending;
  // The database's schema version at the last sync: a change that no event
  // told of was committed by another process.
  long long schemaVersion = -1;
  db::DdlSubscription subscription;  // last: it goes first
};

// One table or view a compile described, with a digest of its columns.
struct qzpndobject {
  std::string owner;
  std::string name;
  std::uint64_t digest = 0;
};

// The session's describer of tables, views and queries for the compiler,
// noting each table or view it described.
class qzpnddescriber final : public engine::RowDescriber {
 public:
  explicit qzpnddescriber(db::Session& database);
  bool describe(std::string_view owner, std::string_view table, std::vector<engine::ColumnInfo>& columns) override;
  bool describeQuery(std::string_view query, std::vector<engine::ColumnInfo>& columns) override;
  std::string failure() const override { return inner_.failure(); }
  bool isSequence(std::string_view owner, std::string_view name) override { return inner_.isSequence(owner, name); }
  const std::vector<qzpndobject>& described() const { return described_; }

 private:
  db::Session& database_;
  engine::dblink::Describer inner_;
  std::vector<qzpndobject> described_;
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
// list. In release mode (restricted) the list stays empty.
void qzpnddon(common::Env& env, qzpcx& cx, qzppu& unit, const std::vector<qzpndobject>& described);
// The units whose dependency depends-on list holds the stub; none in
// release mode.
std::vector<qzppu*> qzpndrdon(qzpcx& cx, qzppu& stub);
// Invalidates, with cascade, every unit that depends on the stub.
common::MsgCode qzpndinvalidate(common::Env& env, qzppu& stub);

}  // namespace qz
