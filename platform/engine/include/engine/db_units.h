// Stored units of our database loaded into an engine session on demand: a
// resolver that finds a specification in the catalog (ALL_OBJECTS and
// ALL_SOURCE as the session's user sees them), compiles it and its body with
// the same compiler the database uses, and loads both into the engine
// session, so code compiled against it can call it. What it loaded is
// remembered with the catalog's source and status, to tell when the catalog
// changed under it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/ddl_event.h"
#include "engine/compile.h"
#include "engine/db_link.h"

namespace db {
class Session;
}  // namespace db

namespace engine::vm {
class Session;
}  // namespace engine::vm

namespace engine::dblink {

class CatalogUnits : public UnitResolver {
 public:
  // `fallback` (may be null) is asked first: units the caller compiled
  // itself win over stored ones.
  CatalogUnits(std::shared_ptr<db::Session> database, vm::Session& engine, UnitResolver* fallback = nullptr);

  std::shared_ptr<const CheckedUnit> findUnit(std::string_view owner, std::string_view name) override;

  // The describer of tables over the same database session.
  Describer& describer() { return describer_; }

  // Whether a unit loaded so far changed in the catalog since (other
  // source, dropped, no longer VALID, or compiled again: by DDL this
  // session committed, or a later LAST_DDL_TIME).
  bool stale();

  // What the first unit found INVALID since the last call is, with its
  // stored errors ("the stored procedure OWNER.NAME is invalid; its errors:
  // ..."); empty when none was. A compile that fails for want of such a unit
  // reports this, not that the name is unknown.
  std::string takeInvalidNote() { return std::exchange(invalidNote_, {}); }

 private:
  struct Loaded {
    std::string owner;
    std::string name;
    std::string type;
    std::string source;
    std::string lastDdl;  // LAST_DDL_TIME when loaded
  };
  std::shared_ptr<const CheckedUnit> load(const std::string& owner, const std::string& name,
                                          const std::string& type);
  bool loadPart(const std::string& owner, const std::string& name, const std::string& type,
                std::shared_ptr<const CheckedUnit>& out);

  std::shared_ptr<db::Session> database_;
  vm::Session& engine_;
  UnitResolver* fallback_;
  Describer describer_;
  std::map<std::string, std::shared_ptr<const CheckedUnit>> units_;  // by OWNER.NAME
  std::vector<Loaded> loaded_;
  std::string invalidNote_;
  // DDL of stored units the session committed since stale() last looked
  // (a recompile within the second LAST_DDL_TIME counts in).
  std::shared_ptr<std::vector<db::DdlEvent>> unitDdl_ = std::make_shared<std::vector<db::DdlEvent>>();
  db::DdlSubscription subscription_;  // last: it goes first
};

// The text and status of a stored unit, as the session's user sees it:
// false when there is none. A unit DDL left INVALID is compiled again first
// (its next use), unless `revalidate` is false.
bool readStoredUnit(db::Session& database, std::string_view owner, std::string_view name, std::string_view type,
                    std::string& source, std::string& status, bool revalidate = true,
                    std::string* lastDdl = nullptr);

}  // namespace engine::dblink
