// Stored units that DDL left INVALID compiled again when next used: what
// they depend on first, then the unit, its messages kept in ALL_ERRORS.
#include <set>

#include "unit_store.h"

namespace db::detail {

namespace {

bool revalidable(std::string_view type) {
  return type == "PROCEDURE" || type == "FUNCTION" || type == "PACKAGE" || type == "PACKAGE BODY" ||
         type == "TYPE" || type == "TYPE BODY" || type == "TRIGGER";
}

std::string statusOf(Connection& c, const std::string& owner, const std::string& name, const std::string& type) {
  std::string status;
  (void)c.run(R"(SELECT status FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
              {owner, name, type}, [&](sqlite3_stmt* s) {
                const Value v = columnValue(s, 0);
                if (auto p = std::get_if<std::string>(&v)) status = *p;
              });
  return status;
}

Status revalidate(Connection& c, const std::string& owner, const std::string& name, const std::string& type,
                  std::set<std::string>& seen, bool& valid) {
  valid = false;
  const std::string status = statusOf(c, owner, name, type);
  if (status.empty()) return {};
  if (status == "VALID") {
    valid = true;
    return {};
  }
  if (!revalidable(type) || !seen.insert(owner + "." + name + "." + type).second) return {};
  // The units it was compiled against first: an INVALID specification
  // would make its compile fail for no fault of its own.
  std::vector<std::tuple<std::string, std::string, std::string>> uses;
  Status st = c.run(R"(SELECT d.referenced_owner, d.referenced_name, d.referenced_type
                       FROM "SYS.DEPENDENCIES" d JOIN "SYS.OBJECTS" o ON o.object_id = d.object_id
                       JOIN "SYS.OBJECTS" r ON r.owner = d.referenced_owner AND r.name = d.referenced_name
                       AND r.type = d.referenced_type
                       WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3 AND r.status = 'INVALID')",
                    {owner, name, type}, [&](sqlite3_stmt* s) {
                      auto text = [&](int col) {
                        const Value v = columnValue(s, col);
                        auto p = std::get_if<std::string>(&v);
                        return p ? *p : std::string();
                      };
                      uses.emplace_back(text(0), text(1), text(2));
                    });
  if (!st) return st;
  for (const auto& [o, n, t] : uses) {
    bool ok = false;
    if (!(st = revalidate(c, o, n, t, seen, ok))) return st;
  }
  // Inside the session's transaction the compile is part of it (a rollback
  // leaves the unit INVALID, to be compiled at its next use again); outside
  // one it is committed at once, as ALTER ... COMPILE is.
  const bool own = !c.inWrite() && !c.hasSavepoints();
  if (c.readOnly()) return {};
  if (!(st = c.beginWrite(false))) return st;
  bool withErrors = false;
  // The shape stays: a trigger's storage triggers, one of which may be
  // running it now, are left as they are.
  st = recompileUnit(c, owner, name, type, withErrors, nullptr, false);
  if (own) st = st ? c.commit() : (c.rollback(), st);
  if (!st) return st;
  c.catalogChanged();
  valid = !withErrors;
  c.publishDdl(DdlEvent{DdlOperation::Alter, type, owner, name});
  return {};
}

}  // namespace

Status revalidateUnit(Connection& c, const std::string& owner, const std::string& name, const std::string& type,
                      bool& valid) {
  std::set<std::string> seen;
  return revalidate(c, owner, name, type, seen, valid);
}

}  // namespace db::detail
