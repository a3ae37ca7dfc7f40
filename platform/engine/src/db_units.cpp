// Stored units found in the catalog and loaded into an engine session.
#include "engine/db_units.h"

#include <algorithm>

#include "engine/db_stubs.h"

#include "db/session.h"
#include "db/synonyms.h"
#include "db/statement.h"
#include "db/schema_watch.h"
#include "engine/vm.h"
#include "nls/nls.h"

namespace engine::dblink {

namespace {

// Runs a query with text binds and hands each row's first columns as texts.
template <typename Row>
bool query(db::Session& database, std::string_view sql, std::initializer_list<std::string_view> binds, Row&& row) {
  db::Statement s;
  if (!s.prepare(database, sql)) return false;
  int at = 1;
  for (std::string_view b : binds) {
    if (!s.bind(at++, db::Value(std::string(b)))) return false;
  }
  if (!s.execute()) return false;
  db::Status st;
  while ((st = s.fetch())) row(s);
  return st.number == db::err::kNoDataFound;
}

// Whether DDL concerns a unit: a specification and its body go together
// (ALTER PACKAGE p COMPILE does both).
bool sameUnit(const db::DdlEvent& e, std::string_view owner, std::string_view name, std::string_view type) {
  auto base = [](std::string_view t) { return t.substr(0, t.find(' ')); };
  return base(e.kind) == base(type) && nls::toUpper(e.name) == nls::toUpper(name) &&
         nls::toUpper(e.owner) == nls::toUpper(owner);
}

}  // namespace

bool readStoredUnit(db::Session& database, std::string_view owner, std::string_view name, std::string_view type,
                    std::string& source, std::string& status, bool revalidate, std::string* lastDdl) {
  status.clear();
  source.clear();
  auto readStatus = [&] {
    status.clear();
    return query(database,
                 "SELECT STATUS, LAST_DDL_TIME FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND "
                 "OBJECT_TYPE = :3",
                 {owner, name, type}, [&](db::Statement& s) {
                   status = db::toText(s.value(1));
                   if (lastDdl) *lastDdl = db::toText(s.value(2));
                 }) &&
           !status.empty();
  };
  if (!readStatus()) return false;
  if (revalidate && status == "INVALID" && db::revalidateUnit(database, owner, name, type) && !readStatus())
    return false;
  return query(database, "SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = :3 ORDER BY LINE",
               {owner, name, type}, [&](db::Statement& s) { source += db::toText(s.value(1)); });
}

CatalogUnits::CatalogUnits(std::shared_ptr<db::Session> database, vm::Session& engine, UnitResolver* fallback)
    : database_(std::move(database)), engine_(engine), fallback_(fallback), describer_(database_) {
  if (!database_) return;
  // A loaded unit compiled again (ALTER ... COMPILE, CREATE OR REPLACE, even
  // of the same text) or dropped makes what was loaded, package state with
  // it, stale.
  std::weak_ptr<std::vector<db::DdlEvent>> noted = unitDdl_;
  subscription_ = db::subscribeDdl(*database_, [noted](const db::DdlEvent& e) {
    static constexpr std::string_view kUnits[] = {"PROCEDURE", "FUNCTION", "PACKAGE", "PACKAGE BODY", "TYPE",
                                                  "TYPE BODY"};
    if (std::find(std::begin(kUnits), std::end(kUnits), e.kind) == std::end(kUnits)) return;
    if (auto list = noted.lock()) list->push_back(e);
  });
}

std::shared_ptr<const CheckedUnit> CatalogUnits::findUnit(std::string_view owner, std::string_view name) {
  if (fallback_) {
    if (auto u = fallback_->findUnit(owner, name)) return u;
  }
  // Unqualified: in the schema of the code being compiled (the owner of a
  // stored unit loads its own units), else the session user's.
  const std::string own = owner.empty() ? database_->currentUser() : std::string(owner);
  const std::string& current = database_->currentUser();
  for (const std::string& o : {own, nls::toUpper(own)}) {
    for (const std::string& n : {std::string(name), nls::toUpper(name)}) {
      // A unit loaded for its owner's code is handed to other code only
      // when the current user may see it (holds EXECUTE on it, ...).
      auto it = units_.find(o + '.' + n);
      if (it != units_.end() && o == current) return it->second;
      std::string type;
      query(*database_,
            "SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND "
            "OBJECT_TYPE IN ('PACKAGE', 'PROCEDURE', 'FUNCTION', 'TYPE')",
            {o, n}, [&](db::Statement& s) { type = db::toText(s.value(1)); });
      if (!type.empty()) return it != units_.end() ? it->second : load(o, n, type);
    }
  }
  // A synonym naming a unit, as SQL reads it: the schema's own, else
  // (unqualified) a public one, chains followed to the unit.
  std::string synOwner, synName;
  if (db::resolveSynonym(*database_, nls::toUpper(own), nls::toUpper(name), owner.empty(), synOwner, synName))
    return findUnit(synOwner, synName);
  return nullptr;
}

bool CatalogUnits::loadPart(const std::string& owner, const std::string& name, const std::string& type,
                            std::shared_ptr<const CheckedUnit>& out) {
  // Read and compiled as its owner: its names mean what they meant to its
  // owner when it was stored (whoever may call it was asked in findUnit).
  const db::Session::ActingUser owned(*database_, owner);
  Loaded rec{owner, name, type, {}};
  std::string status;
  if (!readStoredUnit(*database_, owner, name, type, rec.source, status, true, &rec.lastDdl))
    return true;  // none: nothing to load
  // DDL of it so far (its own compile at this use included) is in what was read.
  std::erase_if(*unitDdl_, [&](const db::DdlEvent& e) { return sameUnit(e, owner, name, type); });
  if (status != "VALID") {
    if (invalidNote_.empty()) {
      invalidNote_ = "the stored " + nls::toLower(type) + " " + owner + "." + name + " is invalid; its errors:";
      for (const std::string& e : storedErrors(*database_, owner, name, type)) invalidNote_ += " " + e + ";";
      if (invalidNote_.back() == ';') invalidNote_.pop_back();
    }
    return false;
  }
  CompileOptions options;
  options.storedUnit = true;
  options.describer = &describer_;
  CompileResult r = compileUnit({}, rec.source, {}, options, this);
  if (r.hasErrors() || !r.unit) return false;
  if (type == "PACKAGE" || type == "TYPE") units_[owner + '.' + name] = r.unit;  // the body compiles against it
  std::string error;
  engine_.loadStored(r.unit, owner, error);
  if (!error.empty()) return false;
  loaded_.push_back(std::move(rec));
  out = r.unit;
  return true;
}

std::shared_ptr<const CheckedUnit> CatalogUnits::load(const std::string& owner, const std::string& name,
                                                      const std::string& type) {
  const std::string key = owner + '.' + name;
  std::shared_ptr<const CheckedUnit> spec;
  if (!loadPart(owner, name, type, spec) || !spec) {
    units_.erase(key);
    return nullptr;
  }
  units_[key] = spec;
  if (type == "PACKAGE" || type == "TYPE") {
    std::shared_ptr<const CheckedUnit> body;
    if (!loadPart(owner, name, type + " BODY", body)) {
      units_.erase(key);
      return nullptr;
    }
  }
  return spec;
}

bool CatalogUnits::stale() {
  const std::vector<db::DdlEvent> ddl = std::exchange(*unitDdl_, {});
  for (const db::DdlEvent& e : ddl)
    for (const Loaded& l : loaded_)
      if (sameUnit(e, l.owner, l.name, l.type)) return true;
  for (const Loaded& l : loaded_) {
    std::string source, status, lastDdl;
    const db::Session::ActingUser owned(*database_, l.owner);
    // An INVALID unit is stale as it stands: compiled again, it reads what
    // the DDL that invalidated it changed.
    if (!readStoredUnit(*database_, l.owner, l.name, l.type, source, status, false, &lastDdl) ||
        status != "VALID" || source != l.source || lastDdl != l.lastDdl)
      return true;
  }
  return false;
}

}  // namespace engine::dblink
