// The table layouts a compiled unit was compiled against, and the watch
// that compares them again after DDL (engine/db_layout.h).
#include "engine/db_layout.h"

#include <algorithm>
#include <utility>

#include "db/schema_watch.h"
#include "db/session.h"
#include "engine/symbols.h"
#include "nls/nls.h"

namespace engine::dblink {

namespace {

std::shared_ptr<db::Session> borrowed(db::Session& database) {
  return std::shared_ptr<db::Session>(std::shared_ptr<void>(), &database);
}

std::pair<std::string_view, std::string_view> split(std::string_view stored) {
  const std::size_t dot = stored.find('.');
  if (dot == std::string_view::npos) return {{}, stored};
  return {stored.substr(0, dot), stored.substr(dot + 1)};
}

}  // namespace

std::uint64_t layoutDigest(const std::vector<ColumnInfo>& columns) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (i * 8)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  for (const ColumnInfo& c : columns) {
    for (char ch : c.name) mix(static_cast<unsigned char>(ch));
    mix(static_cast<std::uint64_t>(c.kind));
    mix(static_cast<std::uint64_t>(c.length));
    mix(static_cast<std::uint64_t>(c.precision));
    mix(static_cast<std::uint64_t>(c.scale));
  }
  return h ? h : 1;
}

std::uint64_t layoutNow(db::Session& database, std::string_view owner, std::string_view name) {
  Describer d(borrowed(database));
  std::vector<ColumnInfo> columns;
  if (d.describe(owner, name, columns)) return layoutDigest(columns);
  // A synonym is no stored table: named bare, the database reads what it
  // names (one of the session user's own, else a public one).
  columns.clear();
  if ((owner == "PUBLIC" || owner == database.user()) && d.describe({}, name, columns))
    return layoutDigest(columns);
  return 0;
}

NotingDescriber::NotingDescriber(db::Session& database) : database_(database), inner_(borrowed(database)) {}

void NotingDescriber::note(LayoutRead read) {
  const bool seen = std::any_of(described_.begin(), described_.end(), [&](const LayoutRead& d) {
    return d.owner == read.owner && d.name == read.name;
  });
  if (!seen) described_.push_back(std::move(read));
}

bool NotingDescriber::describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) {
  if (!inner_.describe(owner, table, columns)) return false;
  note({owner.empty() ? database_.user() : nls::toUpper(owner), nls::toUpper(table), layoutDigest(columns)});
  return true;
}

bool NotingDescriber::describeQuery(std::string_view query, std::vector<ColumnInfo>& columns) {
  if (!inner_.describeQuery(query, columns)) return false;
  // Every table and view the query reads is a dependency, as a %ROWTYPE's
  // table is, and so is every synonym it names: pointed at another table,
  // the query reads other columns.
  const std::vector<std::string> read = db::objectsLastRead(database_);
  const std::vector<std::string> synonyms = db::synonymsLastRead(database_);
  for (const std::string& stored : read) {
    const auto [owner, name] = split(stored);
    std::vector<ColumnInfo> ignored;
    (void)describe(owner, name, ignored);
  }
  for (const std::string& stored : synonyms) {
    const auto [owner, name] = split(stored);
    if (const std::uint64_t now = layoutNow(database_, owner, name))
      note({std::string(owner), std::string(name), now});
  }
  return true;
}

std::string layoutChanged(std::string_view unit, std::string_view owner, std::string_view name) {
  std::string why = "the table or view ";
  why.append(owner).append(".").append(name).append(" changed since ");
  why.append(unit.empty() ? std::string_view("the block") : unit);
  why.append(" was compiled");
  return why;
}

LayoutWatch::LayoutWatch(std::shared_ptr<db::Session> database) : database_(std::move(database)) {
  if (!database_) return;
  std::weak_ptr<std::uint64_t> count = ddlCount_;
  subscription_ = db::subscribeDdl(*database_, [count](const db::DdlEvent& e) {
    if (e.kind != "TABLE" && e.kind != "VIEW" && e.kind != "SYNONYM") return;
    if (auto c = count.lock()) ++*c;
  });
}

long long CommitsElsewhere::look(db::Session& database) {
  constexpr auto kAskEvery = std::chrono::milliseconds(5);
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t ddl = db::ddlCommittedInProcess();
  if (ddl != ddlSeen_ || now - asked_ >= kAskEvery) {
    ddlSeen_ = ddl;
    asked_ = now;
    version_ = db::commitsElsewhere(database);
  }
  return version_;
}

void LayoutWatch::note(const CheckedUnit& unit, std::vector<LayoutRead> reads) {
  if (reads.empty()) return;
  // Compared at the unit's first statement: DDL elsewhere may have come
  // between its compile and now.
  units_[&unit] = Entry{std::move(reads), *ddlCount_, -1, -1, {}};
}

std::string LayoutWatch::check(const CheckedUnit& unit) {
  auto it = units_.find(&unit);
  if (it == units_.end() || !database_) return {};
  Entry& e = it->second;
  if (!e.stale.empty()) return e.stale;
  // DDL of another connection (of this process or another) tells no event
  // here: a commit elsewhere has the layouts compared again.
  const long long elsewhere = elsewhere_.look(*database_);
  if (e.checkedAt == *ddlCount_ && e.elsewhereAt == elsewhere) return {};
  e.elsewhereAt = elsewhere;
  // Commits of rows only leave the schema version where it was.
  const long long schema = db::schemaVersion(*database_);
  if (e.checkedAt == *ddlCount_ && e.schemaAt == schema) return {};
  e.checkedAt = *ddlCount_;
  e.schemaAt = schema;
  for (const LayoutRead& r : e.reads)
    if (layoutNow(*database_, r.owner, r.name) != r.digest) return e.stale = layoutChanged(unit.name, r.owner, r.name);
  return {};
}

}  // namespace engine::dblink
