// The dictionary: views owned by SYS over the catalog (catalog.h).
#include "dictionary.h"

#include <string>

#include "dictionary_changes.h"
#include "server_packages.h"
#include "sql_text.h"

namespace db::detail {

namespace {

constexpr std::string_view kVersion = "10";

// Catalog tables of units the engine fills once stored units arrive.
constexpr std::string_view kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS "SYS.TRIGGERS"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         table_owner TEXT, table_name TEXT, base_object_type TEXT NOT NULL DEFAULT 'TABLE',
         trigger_type TEXT NOT NULL, triggering_event TEXT NOT NULL,
         status TEXT NOT NULL DEFAULT 'ENABLED', referencing_names TEXT,
         when_clause TEXT, trigger_body TEXT))",
    R"(CREATE TABLE IF NOT EXISTS "SYS.TRIGGER_COLS"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         column_name TEXT NOT NULL, column_list TEXT NOT NULL DEFAULT 'YES'))",
    R"(CREATE TABLE IF NOT EXISTS "SYS.TYPES"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         typecode TEXT NOT NULL, attributes INTEGER NOT NULL DEFAULT 0,
         methods INTEGER NOT NULL DEFAULT 0, incomplete TEXT NOT NULL DEFAULT 'NO'))",
    R"(CREATE TABLE IF NOT EXISTS "SYS.TYPE_ATTRS"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         attr_no INTEGER NOT NULL, attr_name TEXT NOT NULL, attr_type_owner TEXT,
         attr_type_name TEXT NOT NULL, attr_type_mod TEXT, length INTEGER,
         precision INTEGER, scale INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS "SYS.TYPE_METHODS"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         method_no INTEGER NOT NULL, method_name TEXT NOT NULL, method_type TEXT NOT NULL,
         results INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS "SYS.COLL_TYPES"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         coll_type TEXT NOT NULL, upper_bound INTEGER, elem_type_owner TEXT,
         elem_type_name TEXT NOT NULL, elem_type_mod TEXT, length INTEGER,
         precision INTEGER, scale INTEGER))",
    // The specification signature each unit was last compiled to (NULL: it
    // did not compile), so a recompile can tell whether dependants change.
    R"(CREATE TABLE IF NOT EXISTS "SYS.UNIT_STATE"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         signature TEXT))",
    // Tables made OF an object type, and that type.
    R"(CREATE TABLE IF NOT EXISTS "SYS.OBJECT_TABLES"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         type_owner TEXT NOT NULL, type_name TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "SYS.JAVA_NAMES"(
         short TEXT PRIMARY KEY, longname TEXT NOT NULL))",
    // The bytes of each JAVA CLASS, and the JAVA SOURCE it was compiled from.
    R"(CREATE TABLE IF NOT EXISTS "SYS.JAVA_CLASSES"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         bytes BLOB NOT NULL, source_id INTEGER))",
    // The resolver a Java object was given, as written: "((pattern schema) ...)".
    R"(CREATE TABLE IF NOT EXISTS "SYS.JAVA_RESOLVERS"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         resolver TEXT NOT NULL))",
};

// Whether the current user (the session user, or the owner of the stored
// code running) may see the object o (an alias of SYS.OBJECTS):
// its own, PUBLIC's (public synonyms), granted ones, or all with an ANY privilege.
constexpr std::string_view kVisible = R"((o.owner IN (HV_CURRENT_USER(), 'PUBLIC')
  OR EXISTS (SELECT 1 FROM "SYS.OBJECT_PRIVS" p WHERE p.object_id = o.object_id
             AND p.grantee IN (HV_CURRENT_USER(), 'PUBLIC'))
  OR EXISTS (SELECT 1 FROM "SYS.SYSTEM_PRIVS" s WHERE s.grantee IN (HV_CURRENT_USER(), 'PUBLIC')
             AND s.privilege IN ('SELECT ANY TABLE', 'EXECUTE ANY PROCEDURE'))))";

// One dictionary view as data. The name carries no owner: createView puts "SYS." before it, so
// DUAL is stored as "SYS.DUAL", a single identifier with a dot in it.
struct View {
  std::string_view name;
  // Has to be one complete SELECT without a closing semicolon, because createView uses it twice:
  // as the body of a view and inside the parentheses of a FROM clause.
  std::string_view select;  // "{V}" stands for the visibility condition
};

// Entries read catalog tables and not one another, so their order is free. A query with {V} must
// join SYS.OBJECTS under the alias o, since the condition names o.owner and o.object_id. The USER_
// views compare the owner with HV_CURRENT_USER() instead and leave the owner column out. Every
// computed column needs an AS name, as createView takes the final column names from the query.
// ALL_TAB_PRIVS has a rule of its own: grants on the user's objects, made by the user, or made to
// the user or PUBLIC. PSTUBTBL uses WHERE 0 to offer its columns but no rows.
constexpr View kViews[] = {
    {"DUAL", "SELECT 'X' AS DUMMY"},
    {"ALL_OBJECTS",
     R"(SELECT o.owner AS OWNER, o.name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME,
        o.object_id AS OBJECT_ID, o.type AS OBJECT_TYPE, o.created AS CREATED,
        o.last_ddl AS LAST_DDL_TIME, o.status AS STATUS, 'N' AS TEMPORARY
        FROM "SYS.OBJECTS" o WHERE {V})"},
    {"USER_OBJECTS",
     R"(SELECT o.name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME, o.object_id AS OBJECT_ID,
        o.type AS OBJECT_TYPE, o.created AS CREATED, o.last_ddl AS LAST_DDL_TIME,
        o.status AS STATUS, 'N' AS TEMPORARY FROM "SYS.OBJECTS" o WHERE o.owner = HV_CURRENT_USER())"},
    {"ALL_SOURCE",
     R"(SELECT o.owner AS OWNER, o.name AS NAME, o.type AS TYPE, s.line AS LINE, s.text AS TEXT
        FROM "SYS.SOURCE" s JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id WHERE {V})"},
    {"USER_SOURCE",
     R"(SELECT o.name AS NAME, o.type AS TYPE, s.line AS LINE, s.text AS TEXT
        FROM "SYS.SOURCE" s JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id
        WHERE o.owner = HV_CURRENT_USER())"},
    {"ALL_ERRORS",
     R"(SELECT o.owner AS OWNER, o.name AS NAME, o.type AS TYPE, e.sequence AS SEQUENCE,
        e.line AS LINE, e.position AS POSITION, e.text AS TEXT, e.attribute AS ATTRIBUTE,
        e.message_number AS MESSAGE_NUMBER
        FROM "SYS.ERRORS" e JOIN "SYS.OBJECTS" o ON o.object_id = e.object_id WHERE {V})"},
    {"USER_ERRORS",
     R"(SELECT o.name AS NAME, o.type AS TYPE, e.sequence AS SEQUENCE, e.line AS LINE,
        e.position AS POSITION, e.text AS TEXT, e.attribute AS ATTRIBUTE,
        e.message_number AS MESSAGE_NUMBER
        FROM "SYS.ERRORS" e JOIN "SYS.OBJECTS" o ON o.object_id = e.object_id
        WHERE o.owner = HV_CURRENT_USER())"},
    {"USER_USERS",
     R"(SELECT u.name AS USERNAME, u.user_id AS USER_ID, 'OPEN' AS ACCOUNT_STATUS,
        u.created AS CREATED, CASE u.external WHEN 1 THEN 'EXTERNAL' ELSE 'PASSWORD' END
        AS AUTHENTICATION_TYPE FROM "SYS.USERS" u WHERE u.name = HV_CURRENT_USER())"},
    {"ALL_USERS",
     R"(SELECT u.name AS USERNAME, u.user_id AS USER_ID, u.created AS CREATED
        FROM "SYS.USERS" u)"},
    // Relational tables; object tables are in ALL_OBJECT_TABLES, both in ALL_ALL_TABLES.
    {"ALL_TABLES",
     R"(SELECT o.owner AS OWNER, o.name AS TABLE_NAME, 'N' AS TEMPORARY
        FROM "SYS.OBJECTS" o WHERE o.type = 'TABLE' AND {V}
        AND NOT EXISTS (SELECT 1 FROM "SYS.OBJECT_TABLES" t WHERE t.object_id = o.object_id))"},
    {"USER_TABLES",
     R"(SELECT o.name AS TABLE_NAME, 'N' AS TEMPORARY FROM "SYS.OBJECTS" o
        WHERE o.type = 'TABLE' AND o.owner = HV_CURRENT_USER()
        AND NOT EXISTS (SELECT 1 FROM "SYS.OBJECT_TABLES" t WHERE t.object_id = o.object_id))"},
    {"ALL_OBJECT_TABLES",
     R"(SELECT o.owner AS OWNER, o.name AS TABLE_NAME, t.type_owner AS TABLE_TYPE_OWNER,
        t.type_name AS TABLE_TYPE, 'N' AS TEMPORARY
        FROM "SYS.OBJECT_TABLES" t JOIN "SYS.OBJECTS" o ON o.object_id = t.object_id WHERE {V})"},
    {"ALL_ALL_TABLES",
     R"(SELECT o.owner AS OWNER, o.name AS TABLE_NAME, t.type_owner AS TABLE_TYPE_OWNER,
        t.type_name AS TABLE_TYPE FROM "SYS.OBJECTS" o
        LEFT JOIN "SYS.OBJECT_TABLES" t ON t.object_id = o.object_id
        WHERE o.type = 'TABLE' AND {V})"},
    {"ALL_VIEWS",
     R"(SELECT o.owner AS OWNER, o.name AS VIEW_NAME,
        (SELECT length(v.text) FROM "SYS.VIEWS" v WHERE v.object_id = o.object_id) AS TEXT_LENGTH,
        (SELECT v.text FROM "SYS.VIEWS" v WHERE v.object_id = o.object_id) AS TEXT,
        NULL AS VIEW_TYPE_OWNER, NULL AS VIEW_TYPE
        FROM "SYS.OBJECTS" o WHERE o.type = 'VIEW' AND {V})"},
    {"USER_VIEWS",
     R"(SELECT o.name AS VIEW_NAME,
        (SELECT length(v.text) FROM "SYS.VIEWS" v WHERE v.object_id = o.object_id) AS TEXT_LENGTH,
        (SELECT v.text FROM "SYS.VIEWS" v WHERE v.object_id = o.object_id) AS TEXT
        FROM "SYS.OBJECTS" o WHERE o.type = 'VIEW' AND o.owner = HV_CURRENT_USER())"},
    {"ALL_TAB_COLUMNS",
     R"(SELECT o.owner AS OWNER, o.name AS TABLE_NAME, c.name AS COLUMN_NAME,
        c.data_type AS DATA_TYPE, NULL AS DATA_TYPE_MOD, c.data_type_owner AS DATA_TYPE_OWNER,
        coalesce(c.data_length, CASE c.data_type WHEN 'NUMBER' THEN 22 WHEN 'DATE' THEN 7 END)
        AS DATA_LENGTH, c.data_precision AS DATA_PRECISION, c.data_scale AS DATA_SCALE,
        c.nullable AS NULLABLE, c.column_id AS COLUMN_ID, c.data_default AS DATA_DEFAULT
        FROM "SYS.COLUMNS" c JOIN "SYS.OBJECTS" o ON o.object_id = c.object_id WHERE {V})"},
    {"USER_TAB_COLUMNS",
     R"(SELECT o.name AS TABLE_NAME, c.name AS COLUMN_NAME, c.data_type AS DATA_TYPE,
        coalesce(c.data_length, CASE c.data_type WHEN 'NUMBER' THEN 22 WHEN 'DATE' THEN 7 END)
        AS DATA_LENGTH, c.data_precision AS DATA_PRECISION, c.data_scale AS DATA_SCALE,
        c.nullable AS NULLABLE, c.column_id AS COLUMN_ID
        FROM "SYS.COLUMNS" c JOIN "SYS.OBJECTS" o ON o.object_id = c.object_id
        WHERE o.owner = HV_CURRENT_USER())"},
    {"ALL_TAB_PRIVS",
     R"(SELECT p.grantor AS GRANTOR, p.grantee AS GRANTEE, o.owner AS TABLE_SCHEMA,
        o.name AS TABLE_NAME, p.privilege AS PRIVILEGE,
        CASE p.grantable WHEN 1 THEN 'YES' ELSE 'NO' END AS GRANTABLE
        FROM "SYS.OBJECT_PRIVS" p JOIN "SYS.OBJECTS" o ON o.object_id = p.object_id
        WHERE o.owner = HV_CURRENT_USER() OR p.grantor = HV_CURRENT_USER() OR p.grantee IN (HV_CURRENT_USER(), 'PUBLIC'))"},
    {"ALL_TRIGGERS",
     R"(SELECT o.owner AS OWNER, o.name AS TRIGGER_NAME, t.trigger_type AS TRIGGER_TYPE,
        t.triggering_event AS TRIGGERING_EVENT, t.table_owner AS TABLE_OWNER,
        t.base_object_type AS BASE_OBJECT_TYPE, t.table_name AS TABLE_NAME,
        t.referencing_names AS REFERENCING_NAMES, t.when_clause AS WHEN_CLAUSE,
        t.status AS STATUS, t.trigger_body AS TRIGGER_BODY
        FROM "SYS.TRIGGERS" t JOIN "SYS.OBJECTS" o ON o.object_id = t.object_id WHERE {V})"},
    {"USER_TRIGGERS",
     R"(SELECT o.name AS TRIGGER_NAME, t.trigger_type AS TRIGGER_TYPE,
        t.triggering_event AS TRIGGERING_EVENT, t.table_owner AS TABLE_OWNER,
        t.table_name AS TABLE_NAME, t.status AS STATUS, t.trigger_body AS TRIGGER_BODY
        FROM "SYS.TRIGGERS" t JOIN "SYS.OBJECTS" o ON o.object_id = t.object_id
        WHERE o.owner = HV_CURRENT_USER())"},
    {"ALL_TRIGGER_COLS",
     R"(SELECT o.owner AS TRIGGER_OWNER, o.name AS TRIGGER_NAME, t.table_owner AS TABLE_OWNER,
        t.table_name AS TABLE_NAME, c.column_name AS COLUMN_NAME, c.column_list AS COLUMN_LIST
        FROM "SYS.TRIGGER_COLS" c JOIN "SYS.OBJECTS" o ON o.object_id = c.object_id
        JOIN "SYS.TRIGGERS" t ON t.object_id = c.object_id WHERE {V})"},
    {"ALL_TYPES",
     R"(SELECT o.owner AS OWNER, o.name AS TYPE_NAME, t.typecode AS TYPECODE,
        t.attributes AS ATTRIBUTES, t.methods AS METHODS, 'NO' AS PREDEFINED,
        t.incomplete AS INCOMPLETE
        FROM "SYS.TYPES" t JOIN "SYS.OBJECTS" o ON o.object_id = t.object_id WHERE {V})"},
    {"ALL_TYPE_ATTRS",
     R"(SELECT o.owner AS OWNER, o.name AS TYPE_NAME, a.attr_name AS ATTR_NAME,
        a.attr_type_mod AS ATTR_TYPE_MOD, a.attr_type_owner AS ATTR_TYPE_OWNER,
        a.attr_type_name AS ATTR_TYPE_NAME, a.length AS LENGTH, a.precision AS PRECISION,
        a.scale AS SCALE, a.attr_no AS ATTR_NO
        FROM "SYS.TYPE_ATTRS" a JOIN "SYS.OBJECTS" o ON o.object_id = a.object_id WHERE {V})"},
    {"ALL_TYPE_METHODS",
     R"(SELECT o.owner AS OWNER, o.name AS TYPE_NAME, m.method_name AS METHOD_NAME,
        m.method_no AS METHOD_NO, m.method_type AS METHOD_TYPE, m.results AS RESULTS
        FROM "SYS.TYPE_METHODS" m JOIN "SYS.OBJECTS" o ON o.object_id = m.object_id WHERE {V})"},
    {"ALL_COLL_TYPES",
     R"(SELECT o.owner AS OWNER, o.name AS TYPE_NAME, c.coll_type AS COLL_TYPE,
        c.upper_bound AS UPPER_BOUND, c.elem_type_mod AS ELEM_TYPE_MOD,
        c.elem_type_owner AS ELEM_TYPE_OWNER, c.elem_type_name AS ELEM_TYPE_NAME,
        c.length AS LENGTH, c.precision AS PRECISION, c.scale AS SCALE
        FROM "SYS.COLL_TYPES" c JOIN "SYS.OBJECTS" o ON o.object_id = c.object_id WHERE {V})"},
    {"ALL_DEPENDENCIES",
     R"(SELECT o.owner AS OWNER, o.name AS NAME, o.type AS TYPE,
        d.referenced_owner AS REFERENCED_OWNER, d.referenced_name AS REFERENCED_NAME,
        d.referenced_type AS REFERENCED_TYPE, d.referenced_link AS REFERENCED_LINK_NAME,
        d.dependency_type AS DEPENDENCY_TYPE
        FROM "SYS.DEPENDENCIES" d JOIN "SYS.OBJECTS" o ON o.object_id = d.object_id WHERE {V})"},
    {"USER_DEPENDENCIES",
     R"(SELECT o.name AS NAME, o.type AS TYPE, d.referenced_owner AS REFERENCED_OWNER,
        d.referenced_name AS REFERENCED_NAME, d.referenced_type AS REFERENCED_TYPE,
        d.referenced_link AS REFERENCED_LINK_NAME, d.dependency_type AS DEPENDENCY_TYPE
        FROM "SYS.DEPENDENCIES" d JOIN "SYS.OBJECTS" o ON o.object_id = d.object_id
        WHERE o.owner = HV_CURRENT_USER())"},
    {"ALL_SEQUENCES",
     R"(SELECT o.owner AS SEQUENCE_OWNER, o.name AS SEQUENCE_NAME, s.min_value AS MIN_VALUE,
        s.max_value AS MAX_VALUE, s.increment_by AS INCREMENT_BY, s.cycle_flag AS CYCLE_FLAG,
        s.order_flag AS ORDER_FLAG, s.cache_size AS CACHE_SIZE, s.last_number AS LAST_NUMBER
        FROM "SYS.SEQUENCES" s JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id WHERE {V})"},
    {"USER_SEQUENCES",
     R"(SELECT o.name AS SEQUENCE_NAME, s.min_value AS MIN_VALUE, s.max_value AS MAX_VALUE,
        s.increment_by AS INCREMENT_BY, s.cycle_flag AS CYCLE_FLAG, s.order_flag AS ORDER_FLAG,
        s.cache_size AS CACHE_SIZE, s.last_number AS LAST_NUMBER
        FROM "SYS.SEQUENCES" s JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id
        WHERE o.owner = HV_CURRENT_USER())"},
    {"ALL_SYNONYMS",
     R"(SELECT o.owner AS OWNER, o.name AS SYNONYM_NAME, s.table_owner AS TABLE_OWNER,
        s.table_name AS TABLE_NAME, s.db_link AS DB_LINK
        FROM "SYS.SYNONYMS" s JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id
        WHERE o.owner IN (HV_CURRENT_USER(), 'PUBLIC') OR {V})"},
    // Stubs of remote units; this server keeps none.
    {"PSTUBTBL",
     R"(SELECT NULL AS USERNAME, NULL AS DBNAME, NULL AS LUN, NULL AS LUTYPE, NULL AS LINENO,
        NULL AS LINE WHERE 0)"},
    {"JAVASNM", R"(SELECT short AS SHORT, longname AS LONGNAME FROM "SYS.JAVA_NAMES")"},
};

// Expands a view's query into the text SQLite gets. A query without {V}, such as that of
// USER_OBJECTS, comes back unchanged.
std::string selectOf(const View& v) {
  std::string select(v.select);
  // Each search starts again at the beginning, which ends only because kVisible holds no {V}
  // itself. The condition brings its own outer parentheses, so it keeps its meaning beside AND and
  // OR, as in ALL_SYNONYMS, where it follows an OR.
  for (auto at = select.find("{V}"); at != std::string::npos; at = select.find("{V}"))
    select.replace(at, 3, kVisible);
  // HV_CURRENT_USER() stays a call in the text and runs when the view is queried, so one stored
  // view serves every user.
  return select;
}

// Creates the view with each column through HV_DICT_VALUE, so the catalog's
// integers reach users' statements as NUMBER values, comparable with theirs.
Status createView(Connection& conn, const View& v) {
  const std::string stored = "SYS." + std::string(v.name);
  // A first, plain version of the view, made only so that SQLite can work out its column names; it
  // is dropped again below.
  Status s = conn.run("CREATE VIEW " + quoteName(stored) + " AS " + selectOf(v));
  if (!s) return s;
  std::string columns;
  // One call per column, in the view's column order, so the wrapped list keeps that order. For
  // DUAL it yields HV_DICT_VALUE(DUMMY) AS DUMMY, with the name quoted.
  s = conn.run("SELECT name FROM pragma_table_info(?1)", {stored}, [&](sqlite3_stmt* r) {
    const std::string name = quoteName(std::get<std::string>(columnValue(r, 0)));
    // The separator goes before each column but the first. Without the AS the column would lose
    // its dictionary name, since it is now an expression.
    columns += (columns.empty() ? "" : ", ") + std::string("HV_DICT_VALUE(") + name + ") AS " + name;
  });
  // The drop runs only if the column query succeeded, and after it has finished; either failure is
  // returned through s. The plain view has to go because the final one takes the same name.
  if (!s || !(s = conn.run("DROP VIEW " + quoteName(stored)))) return s;
  // The query is written out again as a subquery, as the plain view no longer exists to select
  // from. Joins and the visibility test thus work on the raw catalog values, and HV_DICT_VALUE
  // touches only the results.
  return conn.run("CREATE VIEW " + quoteName(stored) + " AS SELECT " + columns + " FROM (" + selectOf(v) + ")");
}

}  // namespace

// For queries built elsewhere with the same visibility rule. The caller's query must have
// SYS.OBJECTS in scope as o; the text is a constant, so the returned view stays valid for the
// whole run.
std::string_view visibleObject() { return kVisible; }

// Needs SYS.META and SYS.COLUMNS to exist already: the first is read at once, and the second may
// be altered. When the mark matches, the call costs one query and starts no write.
Status ensureDictionary(Connection& conn) {
  bool current = false;
  // The test is for equality, not for order: with "10" here, a stored '9', a stored '11' and no
  // row at all each lead to a rebuild. A change to kTables or kViews therefore reaches existing
  // databases only when kVersion changes too.
  Status st = conn.run(R"(SELECT 1 FROM "SYS.META" WHERE key = 'dictionary' AND value = ?1)",
                       {std::string(kVersion)}, [&](sqlite3_stmt*) { current = true; });
  // A failed query returns its error; a match returns success.
  if (!st || current) return st;
  if (!(st = conn.beginWrite(false))) return st;
  // The steps sit in a lambda so that each early return leads to the single rollback below rather
  // than out of the function with the transaction open.
  auto change = [&]() -> Status {
    Status s;
    // IF NOT EXISTS keeps the tables and rows already there, but it also means an edited
    // definition does not alter an existing table. That takes a step of its own, like the one for
    // data_type_owner.
    for (auto sql : kTables)
      if (!(s = conn.run(sql))) return s;
    // Catalogs made before columns of user types lack their owners.
    bool typeOwners = false;
    // SQLite has no IF NOT EXISTS for ADD COLUMN, and adding a column twice is an error, so the
    // column is looked up first. This must come before the views are made, because ALL_TAB_COLUMNS
    // reads it.
    s = conn.run(R"(SELECT 1 FROM pragma_table_info('SYS.COLUMNS') WHERE name = 'data_type_owner')", {},
                 [&](sqlite3_stmt*) { typeOwners = true; });
    // Testing s first keeps a failed lookup from passing for a missing column.
    if (s && !typeOwners) s = conn.run(R"(ALTER TABLE "SYS.COLUMNS" ADD COLUMN data_type_owner TEXT)");
    if (!s) return s;
    // The names are gathered first and the views dropped afterwards, since SQLite refuses to drop
    // a view while a query is still reading the schema.
    std::vector<std::string> old;
    // Takes in every view whose name starts with SYS., listed in kViews or not, so an entry
    // removed from the list also disappears from the database.
    s = conn.run("SELECT name FROM sqlite_schema WHERE type = 'view' AND name LIKE 'SYS.%'", {},
                 [&](sqlite3_stmt* r) { old.push_back(std::get<std::string>(columnValue(r, 0))); });
    if (!s) return s;
    for (const auto& name : old) {
      std::string quoted = "\"";
      // Doubles each quote inside the name, as SQL requires: SYS.A"B becomes "SYS.A""B", its
      // closing quote being added in the DROP statement.
      for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      if (!(s = conn.run("DROP VIEW " + quoted + "\""))) return s;
    }
    // No view of these names is left at this point, so the plain CREATE VIEW in createView meets
    // no conflict.
    for (const View& v : kViews)
      if (!(s = createView(conn, v))) return s;
    // This step and the next run under the same version test and in the same transaction; an error
    // in either undoes the tables and views above as well.
    if (!(s = ensureServerPackages(conn))) return s;
    if (!(s = ensureDictionaryChanges(conn))) return s;
    // Written last, after all other steps have succeeded. The first run inserts the row and later
    // ones update it; ?1 appears twice but is bound once.
    return conn.run(R"(INSERT INTO "SYS.META" VALUES ('dictionary', ?1)
                       ON CONFLICT(key) DO UPDATE SET value = ?1)",
                    {std::string(kVersion)});
  };
  st = change();
  if (!st) {
    // SQLite's schema changes are transactional, so this brings back the dropped views and the old
    // mark, and the next call tries again. The error returned is that of the failed step.
    conn.rollback();
    return st;
  }
  return conn.commit();
}

}  // namespace db::detail
