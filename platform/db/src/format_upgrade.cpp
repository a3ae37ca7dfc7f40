// The format of a data directory (SYS.META 'format'), and the upgrade of directories an earlier build wrote.
#include "format_upgrade.h"

#include "declared_type.h"
#include "dialect_rewrite.h"
#include "schema_write.h"
#include "sql_text.h"
#include "triggers.h"

namespace db::detail {

using common::Tok;

std::string upgradeTableSql(std::string_view sql) {
  SqlTokens t;
  if (!scanSql(sql, t)) return std::string(sql);
  for (std::size_t i = 0; i < t.size(); ++i) {
    // name [LONG] RAW BLOB [(n)]: the check goes after the type.
    if (i > 0 && isWord(t[i], "RAW") && i + 1 < t.size() && isWord(t[i + 1], "BLOB")) {
      const std::size_t nameAt = isWord(t[i - 1], "LONG") && i > 1 ? i - 2 : i - 1;
      std::size_t at = i + 2;
      if (at < t.size() && t[at].tok == Tok::LParen) at = closingParen(t, at, t.size()) + 1;
      if (at > t.size()) at = t.size();
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(at),
               madeToken(Tok::Identifier, rawCheck(quoteName(nameOf(t[nameAt])))));
      i = at;
      continue;
    }
    // CONSTRAINT hv_length CHECK (length(name) <= n) of RAW(n); texts' checks
    // measure CAST(name AS BLOB).
    if (i >= 2 && isWord(t[i], "CHECK") && isWord(t[i - 1], "HV_LENGTH") &&
        isWord(t[i - 2], "CONSTRAINT") && i + 4 < t.size() && t[i + 1].tok == Tok::LParen &&
        isWord(t[i + 2], "LENGTH") && t[i + 3].tok == Tok::LParen && !isWord(t[i + 4], "CAST"))
      t[i + 2].text = "HV_RAW_LENGTH";
  }
  return render(t, 0, t.size(), false);
}

namespace {

Status readFormat(Connection& c, std::string& out) {
  out.clear();
  return c.run(R"(SELECT value FROM "SYS.META" WHERE key = 'format')", {},
               [&](sqlite3_stmt* s) { out = std::get<std::string>(columnValue(s, 0)); });
}

// Format 1 kept RAW values bare (or as hexadecimal text): the texts of
// tables with RAW columns get the new checks, and their values the marker.
Status upgradeRaw(Connection& c) {
  std::vector<std::pair<std::string, std::string>> tables;
  Status st = c.run(R"(SELECT name, sql FROM sqlite_schema WHERE type = 'table'
                       AND name NOT LIKE 'SYS.%' AND name NOT LIKE 'sqlite%')",
                    {}, [&](sqlite3_stmt* s) {
                      tables.emplace_back(std::get<std::string>(columnValue(s, 0)),
                                          std::get<std::string>(columnValue(s, 1)));
                    });
  if (!st) return st;
  std::vector<std::pair<std::string, std::string>> changed;  // table, UPDATE of its RAW columns
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [name, sql] : tables) {
    std::string sets;
    st = c.run("SELECT name, type FROM pragma_table_info(?1)", {name}, [&](sqlite3_stmt* s) {
      const Value type = columnValue(s, 1);
      const auto* decl = std::get_if<std::string>(&type);
      const int t = externalTypeOf(decl ? *decl : "");
      if (t != type::kRaw && t != type::kLongRaw) return;
      const std::string col = quoteName(std::get<std::string>(columnValue(s, 0)));
      sets += (sets.empty() ? "" : ", ") + col + " = HV_RAW_UPGRADE(" + col + ")";
    });
    if (!st) return st;
    if (sets.empty()) continue;
    changed.emplace_back(name, "UPDATE " + quoteName(name) + " SET " + sets);
    texts.emplace_back(name, upgradeTableSql(sql));
  }
  if (changed.empty()) return {};
  {
    SchemaWrite write(c);
    if (!(st = write.replace(texts))) return st;
  }
  // The rows change form, not value: no row trigger fires, and keys that
  // refer between RAW columns are checked when all have changed.
  if (!(st = c.run("PRAGMA defer_foreign_keys = ON"))) return st;
  c.state().holdRowTriggers = true;
  for (const auto& [name, update] : changed)
    if (!(st = c.run(update))) break;
  c.state().holdRowTriggers = false;
  if (!st) return st;
  // Their generated triggers write RAW values back through HV_RAW_VALUE now.
  for (const auto& [name, update] : changed)
    if (!(st = syncTableTriggers(c, name))) return st;
  return {};
}

// The generated row triggers of every table and view that has stored ones,
// made again in this build's form.
Status regenerateRowTriggers(Connection& c) {
  std::vector<std::string> tables;
  Status st = c.run(R"(SELECT DISTINCT t.table_owner || '.' || t.table_name FROM "SYS.TRIGGERS" t
                       JOIN sqlite_schema s ON s.name = t.table_owner || '.' || t.table_name
                       AND s.type IN ('table', 'view'))", {},
                    [&](sqlite3_stmt* s) { tables.push_back(std::get<std::string>(columnValue(s, 0))); });
  for (const auto& name : tables)
    if (st) st = syncTableTriggers(c, name);
  return st;
}

}  // namespace

Status upgradeFormat(Connection& c) {
  std::string format;
  Status st = readFormat(c, format);
  if (!st || format == kDataFormat) return st;
  if (format != "1" && format != "2")
    return fail(err::kDatabaseUnavailable,
                "this data directory has format " + format + ", which this build does not know");
  if (!(st = c.beginWrite(false))) return st;
  st = readFormat(c, format);  // another process may have upgraded it meanwhile
  const bool earlier = format == "1" || format == "2";
  if (st && format == "1") st = upgradeRaw(c);
  if (st && earlier) st = regenerateRowTriggers(c);
  if (st && earlier)
    st = c.run(R"(UPDATE "SYS.META" SET value = ?1 WHERE key = 'format')", {std::string(kDataFormat)});
  if (!st) {
    (void)c.rollback();
    return st;
  }
  c.catalogChanged();
  return c.commit();
}

}  // namespace db::detail
