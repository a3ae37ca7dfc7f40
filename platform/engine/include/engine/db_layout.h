// The table layouts a compiled unit was compiled against: the describer
// that notes each table, view and synonym a compile described (a digest of
// the columns it saw), and a watch that compares them again after DDL, so
// that a unit never reads a table by a layout it no longer has.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/ddl_event.h"
#include "engine/compile.h"
#include "engine/db_link.h"

namespace db { class Session; }

namespace engine::dblink {

// One table, view or synonym a compile described, with a digest of the
// columns it had (for a synonym, those of what it named).
struct LayoutRead {
  std::string owner;
  std::string name;
  std::uint64_t digest = 0;
};

// A digest of columns in order: names, kinds and sizes; never 0.
std::uint64_t layoutDigest(const std::vector<ColumnInfo>& columns);

// The digest of owner.name described now; 0 when it is gone. A synonym
// (of the session user, or PUBLIC) is described through what it names.
std::uint64_t layoutNow(db::Session& database, std::string_view owner, std::string_view name);

// Describes through the database and notes what it described: the tables
// and views a %ROWTYPE or %TYPE names, and those a query reads together with
// the synonyms it names.
class NotingDescriber : public RowDescriber {
 public:
  explicit NotingDescriber(db::Session& database);
  bool describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) override;
  bool describeQuery(std::string_view query, std::vector<ColumnInfo>& columns) override;
  std::string failure() const override { return inner_.failure(); }
  bool isSequence(std::string_view owner, std::string_view name) override { return inner_.isSequence(owner, name); }
  const std::vector<LayoutRead>& described() const { return described_; }
  std::vector<LayoutRead> take() { return std::exchange(described_, {}); }

 private:
  void note(LayoutRead read);
  db::Session& database_;
  Describer inner_;
  std::vector<LayoutRead> described_;
};

// Commits of other connections, for a check made before each statement: a
// mark that moves when another connection may have committed. DDL of this
// process moves it at once; the database (whose answer costs a read of its
// file) is asked again at most every few milliseconds, and after any pause.
class CommitsElsewhere {
 public:
  long long look(db::Session& database);

 private:
  std::uint64_t ddlSeen_ = ~std::uint64_t{0};
  long long version_ = -1;
  std::chrono::steady_clock::time_point asked_{};
};

// The layouts each unit loaded into a run was compiled against, compared
// again after the session's DDL (as a layout guard of the engine session):
// a unit whose tables changed is refused, naming the table.
class LayoutWatch {
 public:
  explicit LayoutWatch(std::shared_ptr<db::Session> database);
  void note(const CheckedUnit& unit, std::vector<LayoutRead> reads);
  // Empty while the unit may read its tables; else why it may not.
  std::string check(const CheckedUnit& unit);

 private:
  struct Entry {
    std::vector<LayoutRead> reads;
    std::uint64_t checkedAt = 0;  // the DDL count when last compared
    long long elsewhereAt = -1;   // and the count of other connections' commits
    long long schemaAt = -1;      // and the schema version
    std::string stale;            // once changed, refused for good
  };
  std::shared_ptr<db::Session> database_;
  std::shared_ptr<std::uint64_t> ddlCount_ = std::make_shared<std::uint64_t>(0);
  std::unordered_map<const CheckedUnit*, Entry> units_;
  CommitsElsewhere elsewhere_;
  db::DdlSubscription subscription_;
};

// Why a unit may not read object owner.name any more, as the guard says it.
std::string layoutChanged(std::string_view unit, std::string_view owner, std::string_view name);

}  // namespace engine::dblink
