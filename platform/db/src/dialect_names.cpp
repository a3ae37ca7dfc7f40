// Name resolution of the dialect: which stored object a written name means.
#include "dialect_names.h"

#include <algorithm>

namespace db::detail {

namespace {

constexpr std::string_view kDictionary[] = {
    "DUAL",          "ALL_OBJECTS",      "USER_OBJECTS",    "ALL_SOURCE",     "USER_SOURCE",
    "ALL_ERRORS",    "USER_ERRORS",      "USER_USERS",      "ALL_USERS",      "ALL_TABLES",
    "USER_TABLES",   "ALL_ALL_TABLES",   "ALL_VIEWS",       "USER_VIEWS",     "ALL_TAB_COLUMNS",
    "USER_TAB_COLUMNS", "ALL_TAB_PRIVS", "ALL_TRIGGERS",    "USER_TRIGGERS",  "ALL_TRIGGER_COLS",
    "ALL_TYPES",     "ALL_TYPE_ATTRS",   "ALL_TYPE_METHODS", "ALL_COLL_TYPES", "ALL_DEPENDENCIES",
    "USER_DEPENDENCIES", "ALL_SEQUENCES", "USER_SEQUENCES", "ALL_SYNONYMS",   "JAVASNM",
    "PSTUBTBL",      "ALL_OBJECT_TABLES"};

bool storedExists(Connection& c, const std::string& stored) {
  bool found = false;
  (void)c.run("SELECT 1 FROM sqlite_schema WHERE name = ?1 AND type IN ('table', 'view')",
              {stored}, [&](sqlite3_stmt*) { found = true; });
  if (found) return true;
  const auto dot = stored.find('.');
  (void)c.run(R"(SELECT 1 FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = 'SEQUENCE')",
              {stored.substr(0, dot), stored.substr(dot + 1)}, [&](sqlite3_stmt*) { found = true; });
  return found;
}

// The target of a synonym of the owner (a user or PUBLIC), if there is one.
bool synonymTarget(Connection& c, const std::string& owner, const std::string& name,
                   std::string& out) {
  bool found = false;
  (void)c.run(R"(SELECT s.table_owner, s.table_name FROM "SYS.SYNONYMS" s
                 JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id
                 WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'SYNONYM')",
              {owner, name}, [&](sqlite3_stmt* s) {
                found = true;
                out = std::get<std::string>(columnValue(s, 0)) + "." +
                      std::get<std::string>(columnValue(s, 1));
              });
  return found;
}

// Whether the owner has an object of that name other than a synonym.
bool objectExists(Connection& c, const std::string& owner, const std::string& name) {
  bool found = false;
  (void)c.run(R"(SELECT 1 FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type <> 'SYNONYM')",
              {owner, name}, [&](sqlite3_stmt*) { found = true; });
  return found || storedExists(c, owner + "." + name);
}

}  // namespace

bool followSynonyms(Connection& c, std::string& owner, std::string& name) {
  // A chain longer than this has come round again: CREATE SYNONYM refuses
  // the loops it would close, DROP of an object a chain ends at may open one.
  constexpr int kLongestChain = 32;
  bool atTarget = false;  // owner.name is what a synonym names
  for (int step = 0; step < kLongestChain; ++step) {
    std::string target;
    if (!synonymTarget(c, owner, name, target)) {
      // A synonym naming what its schema does not hold names the public
      // synonym of that name, if there is one.
      if (!atTarget || owner == "PUBLIC" || !synonymTarget(c, "PUBLIC", name, target) ||
          objectExists(c, owner, name))
        return true;
      owner = "PUBLIC";
    }
    atTarget = true;
    c.noteSynonym(owner + "." + name);
    const auto dot = target.find('.');
    owner = target.substr(0, dot);
    name = target.substr(dot + 1);
  }
  return false;
}

bool unqualifiedSynonym(Connection& c, const std::string& user, const std::string& name, std::string& owner,
                        std::string& out, bool orPublic) {
  const std::string schemas[] = {user, "PUBLIC"};
  for (std::size_t k = 0; k < (orPublic ? 2u : 1u); ++k) {
    const std::string& o = schemas[k];
    std::string target;
    if (!synonymTarget(c, o, name, target)) continue;
    owner = o;
    out = name;
    return followSynonyms(c, owner, out);
  }
  return false;
}

bool isDictionaryName(std::string_view name) {
  return std::find(std::begin(kDictionary), std::end(kDictionary), name) != std::end(kDictionary);
}

std::string resolveObject(Connection& c, const std::string* owner, const std::string& name) {
  if (owner) {
    // owner.name may itself be a synonym of that owner.
    std::string o = *owner, n = name;
    if (!storedExists(c, o + "." + n) && followSynonyms(c, o, n)) return o + "." + n;
    return *owner + "." + name;
  }
  const std::string own = c.user() + "." + name;
  if (storedExists(c, own)) return own;
  std::string o, n;
  if (unqualifiedSynonym(c, c.user(), name, o, n)) return o + "." + n;
  if (isDictionaryName(name)) return "SYS." + name;
  return own;
}

std::vector<std::string> columnsOf(Connection& c, const std::string& stored) {
  std::vector<std::string> out;
  (void)c.run("SELECT name FROM pragma_table_info(?1)", {stored}, [&](sqlite3_stmt* s) {
    out.push_back(asciiUpper(std::get<std::string>(columnValue(s, 0))));
  });
  return out;
}

}  // namespace db::detail
