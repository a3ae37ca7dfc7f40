// Renaming a table whole, and refusing DDL that leaves a view reading nothing.
#include "table_ddl.h"

#include <map>
#include <vector>

#include "db/ddl_event.h"
#include "schema_write.h"
#include "sql_text.h"
#include "triggers.h"
#include "unit_shapes.h"
#include "unit_store.h"
#include "view_ddl.h"

namespace db::detail {

namespace {

// Renames tables in storage and catalog together, gives an added column its default, and refuses
// DDL that would break a view or that the storage cannot do. renameTable owns the transaction:
// renameInside checks the names, renames in the storage, compares the view texts and updates the
// catalog, with moveTriggers rewriting trigger headings. Any failed step comes back as a Status,
// and renameTable rolls everything back. setAddedDefault and refuseBrokenViews work inside a
// transaction the caller already holds, while refuseAlterTableForms looks at tokens alone.
std::string textOf(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? std::string(p) : std::string();
}

// The storage's text of every view, by stored name.
Status viewTexts(Connection& c, std::map<std::string, std::string>& out) {
  out.clear();
  return c.run("SELECT name, sql FROM sqlite_schema WHERE type = 'view'", {},
               [&](sqlite3_stmt* s) { out[textOf(s, 0)] = textOf(s, 1); });
}

Status viewReads(const std::string& view) {
  return Status{2303, "cannot drop or rename an object that a view reads: view " + view +
                          " reads it; drop the view first"};
}

// The name as a trigger's heading writes it: plain when it reads back the same.
std::string writtenName(const std::string& name) {
  // EMP_1 and EMP$X stay bare; Emp, 1EMP and an empty name go through quoteName.
  bool plain = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
  for (char ch : name)
    plain = plain && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$' || ch == '#');
  return plain ? name : quoteName(name);
}

// The triggers of the renamed table follow it: their catalog rows, their
// dependency and the table named in their heading, so that compiling one
// again finds the table.
Status moveTriggers(Connection& c, const std::string& owner, const std::string& from, const std::string& to) {
  // Read before the last UPDATE below, which takes these rows off the old table name.
  std::vector<long long> ids;
  Status st = c.run(R"(SELECT object_id FROM "SYS.TRIGGERS" WHERE table_owner = ?1 AND table_name = ?2)",
                    {owner, from}, [&](sqlite3_stmt* s) { ids.push_back(sqlite3_column_int64(s, 0)); });
  if (!st) return st;
  for (const long long id : ids) {
    std::string source;
    st = c.run(R"(SELECT text FROM "SYS.SOURCE" WHERE object_id = ?1 ORDER BY line)", {std::int64_t{id}},
               [&](sqlite3_stmt* s) { source += textOf(s, 0); });
    if (!st) return st;
    TriggerShape shape;
    // A trigger whose heading cannot be read keeps its source, but its dependency and catalog rows
    // still move.
    if (readTriggerShape(source, shape) && shape.tableLength > 0) {
      // Just the span of the table name in the heading is replaced; mentions of the old name in
      // the body stay as written.
      source.replace(shape.tableOffset, shape.tableLength, writtenName(to));
      // The old lines go first, so that lines of the old and new text cannot mix under one
      // object_id.
      if (!(st = c.run(R"(DELETE FROM "SYS.SOURCE" WHERE object_id = ?1)", {std::int64_t{id}})) ||
          !(st = storeSource(c, id, source)))
        return st;
    }
    st = c.run(R"(UPDATE "SYS.DEPENDENCIES" SET referenced_name = ?3 WHERE object_id = ?4
                  AND referenced_owner = ?1 AND referenced_name = ?2 AND referenced_type = 'TABLE')",
               {owner, from, to, std::int64_t{id}});
    if (!st) return st;
  }
  return c.run(R"(UPDATE "SYS.TRIGGERS" SET table_name = ?3 WHERE table_owner = ?1 AND table_name = ?2)",
               {owner, from, to});
}

Status renameInside(Connection& c, const std::string& owner, const std::string& from, const std::string& to) {
  const std::string stored = owner + "." + from, target = owner + "." + to;
  long long id = 0;
  std::string kind;
  // Views, sequences and synonyms are looked up too, so that they get "only a table can be
  // renamed" instead of "does not exist".
  Status st = c.run(R"(SELECT object_id, type FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                       AND type IN ('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM'))",
                    {owner, from}, [&](sqlite3_stmt* s) {
                      id = sqlite3_column_int64(s, 0);
                      kind = textOf(s, 1);
                    });
  if (!st) return st;
  if (!id) return fail(err::kNoSuchObject, stored);
  if (kind != "TABLE") return fail(err::kInvalidStatement, "only a table can be renamed: " + stored + " is a " + kind);
  bool taken = false;
  // Indexes, triggers and bodies do not count as taking the name. Renaming a table to its own name
  // finds its own row and is refused.
  st = c.run(R"(SELECT 1 FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                AND type NOT IN ('INDEX', 'TRIGGER', 'PACKAGE BODY', 'TYPE BODY'))",
             {owner, to}, [&](sqlite3_stmt*) { taken = true; });
  // The storage compares names without regard to case, so HR.Emp collides with HR.EMP even where
  // the catalog holds them apart.
  if (st) st = c.run("SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", {target},
                     [&](sqlite3_stmt*) { taken = true; });
  if (!st) return st;
  if (taken) return Status{955, "name is already used by an existing object"};

  std::map<std::string, std::string> before, after;
  if (!(st = viewTexts(c, before))) return st;
  // The generated row triggers name the table; they are made again below.
  if (!(st = beforeObjectDdl(c, stored))) return st;
  if (!(st = runAsUser(c, "ALTER TABLE " + quoteName(stored) + " RENAME TO " + quoteName(target)))) return st;
  // The storage rewrites a view that reads the table; the view's text as
  // written would still name the old table, so such a rename is refused.
  if (!(st = viewTexts(c, after))) return st;
  // A view missing from the second reading yields an empty text and counts as changed too. The
  // storage rename has already happened here; the caller's rollback takes it back.
  for (const auto& [view, text] : before)
    if (after[view] != text) return viewReads(view);

  // The order matters: syncTableTriggers finds triggers by the table name in SYS.TRIGGERS, so
  // moveTriggers must have put the new name there first. The object_id stays the same throughout.
  if (!(st = c.run(R"(UPDATE "SYS.OBJECTS" SET name = ?2, last_ddl = datetime('now') WHERE object_id = ?1)",
                   {std::int64_t{id}, to})) ||
      !(st = moveTriggers(c, owner, from, to)) || !(st = invalidateDependants(c, owner, from, "TABLE")) ||
      !(st = c.syncObjects()) || !(st = syncTableTriggers(c, target)))
    return st;
  c.state().commandDdl = DdlEvent{DdlOperation::Alter, "TABLE", owner, to};
  return {};
}

}  // namespace

Status renameTable(Connection& c, const std::string& stored, const std::string& to) {
  const auto dot = stored.find('.');
  if (dot == std::string::npos) return fail(err::kNoSuchObject, stored);
  // Stored names are "OWNER.NAME": a name with '.' or '"' could not be told apart.
  if (to.empty() || to.size() > 30 || to.find_first_of(".\"") != std::string::npos)
    return Status{903, "invalid table name"};
  // Commits the caller's open work first, so that stays committed even if the rename is then
  // refused. The name checks above come earlier and end no transaction.
  Status st = c.commit();
  if (!st || !(st = c.beginWrite(false))) return st;
  st = renameInside(c, stored.substr(0, dot), stored.substr(dot + 1), to);
  if (!st) {
    c.rollback();
    c.state().commandDdl.reset();
    return st;
  }
  st = c.commit();
  c.catalogChanged();
  c.triggersChanged();
  return st;
}

Status setAddedDefault(Connection& c, const std::string& stored, const std::string& column,
                       const std::string& expression) {
  // The rows change no value a trigger saw: none fires.
  c.state().holdRowTriggers = true;
  // With no WHERE, this reaches every row, and the expression goes in as SQL text, to be evaluated
  // by the storage. The generated triggers stay quiet because their WHEN clause reads
  // holdRowTriggers through HV_ROW_TRIGGERS_ON.
  Status st = c.run("UPDATE " + quoteName(stored) + " SET " + quoteName(column) + " = " + expression);
  // Cleared before the status is tested, or a failed UPDATE would leave row triggers off for later
  // statements.
  c.state().holdRowTriggers = false;
  if (!st) return st;
  std::string sql;
  st = c.run("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1", {stored},
             [&](sqlite3_stmt* s) { sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
  if (!st) return st;
  // The storage writes the added column's text last, as sent.
  const std::size_t at = sql.rfind(" DEFAULT NULL");
  if (at == std::string::npos) return fail(err::kInvalidStatement, "the added column's default is not found");
  // 13 is the length of " DEFAULT NULL". With the expression (1+1), the column's text ends in "
  // DEFAULT (1+1)". The search runs from the end because an earlier column may carry the same
  // words.
  sql.replace(at, 13, " DEFAULT " + expression);
  SchemaWrite write(c);
  return write.replace({{stored, sql}});
}

Status refuseBrokenViews(Connection& c) {
  std::map<std::string, std::string> views;
  Status st = viewTexts(c, views);
  if (!st) return st;
  for (const auto& [view, text] : views) {
    if (view.starts_with("SYS.")) continue;
    // Asking for a view's columns makes the storage resolve what it reads, so a dropped table
    // shows up as a failed call. The rows returned do not matter.
    if (!c.run("SELECT 1 FROM pragma_table_info(?1)", {view}, [](sqlite3_stmt*) {})) return viewReads(view);
  }
  return {};
}

Status refuseAlterTableForms(const SqlTokens& t) {
  if (t.size() < 4 || !isWord(t[0], "ALTER") || !isWord(t[1], "TABLE")) return {};
  // In ALTER TABLE HR.EMP ADD the period is t[3], so the action is t[5]; without an owner it is
  // t[3].
  const std::size_t i = t[3].tok == common::Tok::Period ? 5 : 3;  // after [owner.]name
  if (i >= t.size()) return {};
  std::string form;
  if (isWord(t[i], "MODIFY")) {
    form = "MODIFY";
  } else if (isAnyWord(t[i], {"ADD", "DROP"}) && i + 1 < t.size()) {
    // Other words after ADD or DROP, such as COLUMN, leave form empty and the statement passes.
    // ADD PRIMARY is reported as "ADD PRIMARY KEY".
    for (std::string_view w : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
      if (isWord(t[i + 1], w))
        form = std::string(isWord(t[i], "ADD") ? "ADD " : "DROP ") + std::string(w == "PRIMARY" ? "PRIMARY KEY" : w == "FOREIGN" ? "FOREIGN KEY" : w);
  }
  if (form.empty()) return {};
  return fail(err::kUnimplemented, "ALTER TABLE ... " + form +
                                       " is not supported: a table's constraints and column types are declared by its "
                                       "CREATE TABLE");
}

}  // namespace db::detail
