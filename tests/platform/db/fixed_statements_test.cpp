// Every fixed statement text the tools send, prepared and run verbatim
// against a fixture database, with the rows each must give.
#include <sqlite3.h>

#include "db/units.h"
#include "db/library_tables.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Units, Java names, triggers and types as the engine will store them; the
// fixture writes them straight into the catalog until it does.
constexpr const char* kSeed = R"(
INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl) VALUES
  ('SCOTT', 'PKG', 'PACKAGE', 'VALID', datetime('now'), datetime('now')),
  ('SCOTT', 'PKG', 'PACKAGE BODY', 'INVALID', datetime('now'), datetime('now')),
  ('SCOTT', 'Q1', 'JAVA CLASS', 'VALID', datetime('now'), datetime('now')),
  ('SCOTT', 'Q2', 'JAVA CLASS', 'VALID', datetime('now'), datetime('now')),
  ('SCOTT', 'POINT', 'TYPE', 'VALID', datetime('now'), datetime('now')),
  ('SCOTT', 'NUMS', 'TYPE', 'VALID', datetime('now'), datetime('now')),
  ('SCOTT', 'T_BI', 'TRIGGER', 'VALID', datetime('now'), datetime('now')),
  ('ADAM', 'SECRET_PROC', 'PROCEDURE', 'VALID', datetime('now'), datetime('now'));
INSERT INTO "SYS.SOURCE"
  SELECT object_id, 1, 'package PKG is' FROM "SYS.OBJECTS" WHERE name = 'PKG' AND type = 'PACKAGE'
  UNION ALL
  SELECT object_id, 2, 'end;' FROM "SYS.OBJECTS" WHERE name = 'PKG' AND type = 'PACKAGE';
INSERT INTO "SYS.ERRORS"(object_id, sequence, line, position, text)
  SELECT object_id, 1, 3, 5, 'syntax error' FROM "SYS.OBJECTS" WHERE type = 'PACKAGE BODY';
INSERT INTO "SYS.DEPENDENCIES"(object_id, referenced_owner, referenced_name, referenced_type)
  SELECT object_id, 'SCOTT', 'PKG', 'PACKAGE' FROM "SYS.OBJECTS" WHERE type = 'PACKAGE BODY';
INSERT INTO "SYS.JAVA_NAMES" VALUES ('Q1', 'quorin/tbz/Reflection'),
                                    ('Q2', 'quorin/tbz/SchemaClassLoader');
INSERT INTO "SYS.TRIGGERS"(object_id, table_owner, table_name, trigger_type, triggering_event,
                           referencing_names, when_clause, trigger_body)
  SELECT object_id, 'SCOTT', 'T', 'BEFORE EACH ROW', 'INSERT OR UPDATE',
         'REFERENCING NEW AS NEW OLD AS OLD', 'new.id > 0', 'begin null; end;'
  FROM "SYS.OBJECTS" WHERE name = 'T_BI';
INSERT INTO "SYS.TRIGGER_COLS" SELECT object_id, 'V', 'YES' FROM "SYS.OBJECTS" WHERE name = 'T_BI';
INSERT INTO "SYS.TYPES" SELECT object_id, 'OBJECT', 2, 1, 'NO' FROM "SYS.OBJECTS" WHERE name = 'POINT';
INSERT INTO "SYS.TYPES" SELECT object_id, 'COLLECTION', 0, 0, 'NO' FROM "SYS.OBJECTS" WHERE name = 'NUMS';
INSERT INTO "SYS.COLL_TYPES"(object_id, coll_type, upper_bound, elem_type_name)
  SELECT object_id, 'VARYING ARRAY', 10, 'NUMBER' FROM "SYS.OBJECTS" WHERE name = 'NUMS';
INSERT INTO "SYS.TYPE_ATTRS"(object_id, attr_no, attr_name, attr_type_name)
  SELECT object_id, 1, 'X', 'NUMBER' FROM "SYS.OBJECTS" WHERE name = 'POINT'
  UNION ALL SELECT object_id, 2, 'Y', 'NUMBER' FROM "SYS.OBJECTS" WHERE name = 'POINT';
INSERT INTO "SYS.TYPE_METHODS" SELECT object_id, 1, 'LEN', 'PUBLIC', 1
  FROM "SYS.OBJECTS" WHERE name = 'POINT';
)";

// One statement and what it must give: the text goes to the session as it stands, with `binds` for
// its placeholders, and the result is compared with `rows`.
struct Case {
  const char* sql;
  // One value for each placeholder in the order they stand in the text. A placeholder written
  // twice takes two values, even when both are the same.
  std::vector<Value> binds;
  // Compared as a whole, so the order of the rows counts as well as their content. Columns are
  // given as text: a number appears as its digits and a NULL as an empty string.
  Rows rows;
};

Value num(std::int64_t v) { return Value{v}; }
// Copies the characters into a string, so that the value is held as text and does not depend on
// the pointer.
Value txt(const char* v) { return Value{std::string(v)}; }

// Gives each test a database with the users SCOTT, ADAM and SYSTEM, a small schema made through
// the engine, and the catalog rows of `kSeed` written underneath it. Statements are mostly run as
// SCOTT, so the expected rows also show what he may see: ADAM's SECRET_PROC is seeded but appears
// in no result.
class FixedStatements : public DbTest {
 protected:
  // The order matters. Users and their privileges come before the logons that need them, SCOTT's
  // table exists before the trigger rows that name it, and the seed goes in last, through a
  // connection of its own. A failed ASSERT here ends the set-up, and the test body is then not
  // run.
  void SetUp() override {
    DbTest::SetUp();
    admin_ = logon("/");
    ASSERT_TRUE(admin_);
    // SYSTEM comes with the database, owning the library tables; no one
    // logs on as it until it is given a password.
    for (const char* sql : {"CREATE USER scott IDENTIFIED BY tiger",
                            "ALTER USER system IDENTIFIED BY manager",
                            "CREATE USER adam IDENTIFIED BY pw",
                            "GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, "
                            "CREATE PROCEDURE, CREATE TRIGGER TO scott",
                            "GRANT CREATE SESSION TO adam",
                            "GRANT CREATE SESSION, CREATE PROCEDURE TO system",
                            "GRANT CREATE PUBLIC SYNONYM TO system"})
      ASSERT_TRUE(admin_->execute(sql).ok()) << sql;
    // Possible only now that the ALTER USER above has given SYSTEM a password.
    system_ = logon("system/manager");
    ASSERT_TRUE(system_);
    {
      // The library tables are the library store's alone, even for SYSTEM.
      const LibraryTablesAccess store(*system_);
      // Both statements run while the access object is alive, and the COMMIT makes the row visible
      // to SCOTT's session. The row's modid of 1 is what the "for update nowait" statement later
      // looks up.
      for (const char* sql :
           {"INSERT INTO tool_module (product, modtype, owner, modname, modid) "
            "VALUES ('Halvec QZ', 'Halvec Library', 'SCOTT', 'LIB1', 1)",
            "COMMIT"})
        ASSERT_TRUE(system_->execute(sql).ok()) << sql;
    }
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
    // The dictionary queries report these definitions again: NUMBER(6) as precision 6,
    // VARCHAR2(10) as length 10, TV as the one view, and PUBLIC as the grantee on T. The GRANT has
    // to stay last, because a later test expects T, not TV, as the name from this session's last
    // DDL.
    for (const char* sql : {"CREATE TABLE t (id NUMBER(6) NOT NULL, v VARCHAR2(10))",
                            "CREATE VIEW tv AS SELECT id FROM t", "GRANT SELECT ON t TO PUBLIC"})
      ASSERT_TRUE(scott_->execute(sql).ok()) << sql;
    // A plain SQLite connection to the same file. It bypasses the engine, so the catalog tables
    // can be filled directly under their stored names, such as "SYS.OBJECTS".
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "default" / "data.db").c_str(), &raw), SQLITE_OK);
    // Three sessions still have this file open. With the timeout a lock held by one of them is
    // waited for, up to five seconds, where SQLite would otherwise report busy at once.
    sqlite3_busy_timeout(raw, 5000);
    char* msg = nullptr;
    // Runs the statements of the seed one after another and stops at the first error. The objects
    // are inserted first, because the later statements look up their object_id by name or type.
    EXPECT_EQ(sqlite3_exec(raw, kSeed, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    // The message is allocated by SQLite and has to be released by it; on success the pointer is
    // null and this does nothing.
    sqlite3_free(msg);
    sqlite3_close(raw);
  }

  // Open sessions, each logged on as a different user. They last as long as the fixture, so state
  // held by a session, such as the name from its last DDL, carries over from the set-up into the
  // test.
  std::unique_ptr<Session> admin_, system_, scott_;
};

// Builds the text with its run of blanks counted out, since the statement has to match to the
// character: 37 characters up to the closing parenthesis, 37 blanks and the 9 of "FROM DUAL" make
// 83.
std::string lastDdlQuery() {
  std::string q = "SELECT NVL(\"NameFromLastDDL\"(0), ' ')";
  q.append(37, ' ');
  return q + "FROM DUAL";
}

// Covers what is sent at logon and by the library store. The name from the last DDL belongs to a
// session: the new logon gets the blank that NVL puts in place of NULL, while `scott_`, which ran
// the DDL in the set-up, gets T.
TEST_F(FixedStatements, LogonAndStoreStatements) {
  EXPECT_EQ(lastDdlQuery().size(), 83u);
  auto fresh = logon("scott/tiger");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(rowsOf(*fresh, lastDdlQuery()), (Rows{{" "}}));  // no DDL in this session yet
  EXPECT_EQ(rowsOf(*scott_, lastDdlQuery()), (Rows{{"T"}}));  // GRANT names its object too
  // Kept in a variable of its own because a case below stores only its `c_str()` pointer, which is
  // valid as long as this string lives unchanged.
  const std::string alter = "ALTER SESSION SET REMOTE_DEPENDENCIES_MODE=SIGNATURE";
  EXPECT_EQ(alter.size(), 52u);
  // The cases share one session and run in this order. The sequence shows it: the same nextval
  // statement gives 1 and then 2. Its WHERE clause leaves the single row of the current user, so
  // one execution draws one number. Only the ALTER SESSION expects no rows at all.
  const Case cases[] = {
      {"SELECT USERNAME FROM USER_USERS", {}, {{"SCOTT"}}},
      {alter.c_str(), {}, {}},
      {"select count(*) from sys.pstubtbl", {}, {{"0"}}},
      {"select modid from system.tool_module where modid = :n for update nowait", {num(1)}, {{"1"}}},
      {"select USER from DUAL", {}, {{"SCOTT"}}},
      {"select tool_modid.nextval from all_users where username = user", {}, {{"1"}}},
      {"select tool_modid.nextval from all_users where username = user", {}, {{"2"}}},
  };
  // Sent by the library store, on its own road to the library tables.
  const LibraryTablesAccess store(*scott_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Rows rows;
    Status st = run(*scott_, c.sql, &rows, c.binds);
    ASSERT_TRUE(st.ok()) << st.render();
    EXPECT_EQ(rows, c.rows);
  }
  // The statement returns no rows, so its success alone would not show that it had an effect; the
  // value read back from the session does.
  EXPECT_EQ(scott_->setting("REMOTE_DEPENDENCIES_MODE"), "SIGNATURE");
}

// The dictionary package's cursors, numbered as the package holds them; every
// bind is written :1 and bound by position.
TEST_F(FixedStatements, DictionaryPackageQueries) {
  // Separates the levels of a Java name: quorin/tbz/Reflection is the class Reflection in package
  // quorin/tbz.
  const Value sep = txt("/");
  // IN lists have a fixed number of slots; unused ones are bound to NULL and match nothing. The
  // (+) join keeps objects without a Java name, and NVL then gives their own name. For the next
  // level below quorin, the search starts at position 8, just after "quorin/", and finds the next
  // slash at 11: 11 - 8 = 3 characters give "tbz", and the first 11 - 1 = 10 give "quorin/tbz".
  // Both classes yield that row, and UNIQUE leaves one.
  const Case cases[] = {
      {"SELECT OWNER , NVL(LONGNAME , OBJECT_NAME )  NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS , JAVASNM   WHERE OBJECT_TYPE IN ( 'FUNCTION' , 'PROCEDURE' , 'PACKAGE' , 'PACKAGE BODY' , 'TYPE' , 'TYPE BODY' , 'JAVA SOURCE' , 'JAVA CLASS' )  AND OBJECT_NAME =  SHORT (+)     ORDER BY 1 , 2 ",
       {},
       {{"SCOTT", "NUMS", "TYPE", "VALID"},
        {"SCOTT", "PKG", "PACKAGE", "VALID"},
        {"SCOTT", "PKG", "PACKAGE BODY", "INVALID"},
        {"SCOTT", "POINT", "TYPE", "VALID"},
        {"SCOTT", "quorin/tbz/Reflection", "JAVA CLASS", "VALID"},
        {"SCOTT", "quorin/tbz/SchemaClassLoader", "JAVA CLASS", "VALID"},
        {"SYS", "DB_JAVA", "PACKAGE", "VALID"},
        {"SYSTEM", "QNT_QZ_REFLECTION", "PACKAGE", "VALID"}}},
      {"SELECT VIEW_NAME FROM ALL_VIEWS   WHERE OWNER =  :1   ORDER BY VIEW_NAME ", {txt("SCOTT")}, {{"TV"}}},
      {"SELECT OWNER , NVL(LONGNAME , OBJECT_NAME )  NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS , JAVASNM   WHERE OBJECT_TYPE IN ( :1 , :1 , :1 , :1 , :1 , :1 )  AND OBJECT_NAME =  SHORT (+)     ORDER BY 1 , 2 ",
       {txt("PACKAGE"), txt("JAVA CLASS"), Value{Null{}}, Value{Null{}}, Value{Null{}}, Value{Null{}}},
       {{"SCOTT", "PKG", "PACKAGE", "VALID"},
        {"SCOTT", "quorin/tbz/Reflection", "JAVA CLASS", "VALID"},
        {"SCOTT", "quorin/tbz/SchemaClassLoader", "JAVA CLASS", "VALID"},
        {"SYS", "DB_JAVA", "PACKAGE", "VALID"},
        {"SYSTEM", "QNT_QZ_REFLECTION", "PACKAGE", "VALID"}}},
      {"SELECT COUNT (*) FROM ALL_OBJECTS   WHERE ( OWNER =  'SYS'  AND OBJECT_NAME =  'DB_JAVA'  AND OBJECT_TYPE =  'PACKAGE'  AND ALL_OBJECTS.STATUS =  'VALID' )  OR ( OWNER =  'SYSTEM'  AND OBJECT_NAME =  'QNT_QZ_REFLECTION'  AND OBJECT_TYPE =  'PACKAGE'  AND ALL_OBJECTS.STATUS =  'VALID' )  OR ( OWNER =  'SYSTEM'  AND OBJECT_NAME =  'quorin/tbz/Reflection'  AND OBJECT_TYPE =  'JAVA CLASS'  AND ALL_OBJECTS.STATUS =  'VALID' )  OR ( OWNER =  'SYSTEM'  AND OBJECT_NAME =  'quorin/tbz/SchemaClassLoader'  AND OBJECT_TYPE =  'JAVA CLASS'  AND ALL_OBJECTS.STATUS =  'VALID' )   ",
       {},
       {{"2"}}},  // the database's own Java packages
      {"SELECT OWNER , OBJECT_NAME NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS   WHERE OBJECT_TYPE IN ( 'FUNCTION' , 'PROCEDURE' , 'PACKAGE' , 'PACKAGE BODY' , 'TYPE' , 'TYPE BODY' )   ORDER BY 1 , 2 ",
       {},
       {{"SCOTT", "NUMS", "TYPE", "VALID"},
        {"SCOTT", "PKG", "PACKAGE", "VALID"},
        {"SCOTT", "PKG", "PACKAGE BODY", "INVALID"},
        {"SCOTT", "POINT", "TYPE", "VALID"},
        {"SYS", "DB_JAVA", "PACKAGE", "VALID"},
        {"SYSTEM", "QNT_QZ_REFLECTION", "PACKAGE", "VALID"}}},
      {"SELECT OWNER , OBJECT_NAME NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS   WHERE OBJECT_TYPE IN ( :1 , :1 , :1 , :1 , :1 , :1 )   ORDER BY 1 , 2 ",
       {txt("TYPE"), txt("TYPE BODY"), Value{Null{}}, Value{Null{}}, Value{Null{}}, Value{Null{}}},
       {{"SCOTT", "NUMS", "TYPE", "VALID"}, {"SCOTT", "POINT", "TYPE", "VALID"}}},
      {"SELECT OBJECT_NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS   WHERE OWNER =  :1  AND OBJECT_TYPE IN ( 'FUNCTION' , 'PROCEDURE' , 'PACKAGE' , 'PACKAGE BODY' , 'TYPE' , 'TYPE BODY' )   ORDER BY OBJECT_NAME ",
       {txt("SCOTT")},
       {{"NUMS", "TYPE", "VALID"}, {"PKG", "PACKAGE", "VALID"}, {"PKG", "PACKAGE BODY", "INVALID"},
        {"POINT", "TYPE", "VALID"}}},
      {"SELECT NVL(LONGNAME , OBJECT_NAME )  NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS , JAVASNM   WHERE OWNER =  :1  AND OBJECT_TYPE IN ( :1 , :1 , :1 , :1 , :1 , :1 )  AND OBJECT_NAME =  SHORT (+)     ORDER BY 1 ",
       {txt("SCOTT"), txt("JAVA CLASS"), Value{Null{}}, Value{Null{}}, Value{Null{}}, Value{Null{}}, Value{Null{}}},
       {{"quorin/tbz/Reflection", "JAVA CLASS", "VALID"},
        {"quorin/tbz/SchemaClassLoader", "JAVA CLASS", "VALID"}}},
      {"SELECT OBJECT_NAME NAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS   WHERE OWNER =  :1  AND OBJECT_TYPE IN ( :1 , :1 , :1 , :1 , :1 , :1 )   ORDER BY 1 ",
       {txt("SCOTT"), txt("PACKAGE"), Value{Null{}}, Value{Null{}}, Value{Null{}}, Value{Null{}}, Value{Null{}}},
       {{"PKG", "PACKAGE", "VALID"}}},
      {"SELECT UNIQUE OWNER , SUBSTR(LONGNAME , 1 , INSTR(LONGNAME , :1 , -  :1  )  -  1  )  NAME FROM (SELECT OWNER , NVL(LONGNAME , OBJECT_NAME )  LONGNAME FROM ALL_OBJECTS , JAVASNM   WHERE OBJECT_TYPE =  'JAVA CLASS'  AND OBJECT_NAME =  SHORT (+)     )   WHERE INSTR(LONGNAME , :1 , :1 +  1  )  >  0   ORDER BY 1 , 2 ",
       {sep, num(1), sep, num(0)},
       {{"SCOTT", "quorin/tbz"}}},
      // The next level below package "quorin" (6 characters).
      {"SELECT UNIQUE SUBSTR(LONGNAME , :1 , INSTR(LONGNAME , :1 , :1 )  -  :1  )  NAME , SUBSTR(LONGNAME , 1 , INSTR(LONGNAME , :1 , :1 )  -  1  )  FULLNAME FROM (SELECT NVL(LONGNAME , OBJECT_NAME )  LONGNAME FROM ALL_OBJECTS , JAVASNM   WHERE OWNER =  :1  AND OBJECT_TYPE =  'JAVA CLASS'  AND OBJECT_NAME =  SHORT (+)     )   WHERE INSTR(LONGNAME , :1 , :1 +  1  )  >  0  AND ( :1 IS NULL   OR SUBSTR(LONGNAME , 1 , :1 )  =  ( :1 ||  :1 )  )   ORDER BY 1 ",
       {num(8), sep, num(8), num(8), sep, num(8), txt("SCOTT"), sep, num(7), txt("quorin"),
        num(7), txt("quorin"), sep},
       {{"tbz", "quorin/tbz"}}},
      {"SELECT TEXT FROM ALL_SOURCE   WHERE ALL_SOURCE.OWNER =  :1  AND ALL_SOURCE.NAME =  :1  AND ALL_SOURCE.TYPE =  :1   ORDER BY LINE ",
       {txt("SCOTT"), txt("PKG"), txt("PACKAGE")},
       {{"package PKG is"}, {"end;"}}},
      {"SELECT REFERENCED_OWNER , REFERENCED_NAME , REFERENCED_TYPE FROM ALL_DEPENDENCIES   WHERE OWNER =  :1  AND NAME =  :1  AND TYPE =  :1   ORDER BY REFERENCED_OWNER , REFERENCED_NAME ",
       {txt("SCOTT"), txt("PKG"), txt("PACKAGE BODY")},
       {{"SCOTT", "PKG", "PACKAGE"}}},
      {"SELECT STATUS FROM ALL_OBJECTS   WHERE OWNER =  :1  AND OBJECT_NAME =  :1  AND OBJECT_TYPE =  :1   ",
       {txt("SCOTT"), txt("PKG"), txt("PACKAGE BODY")},
       {{"INVALID"}}},
      {"SELECT LINE , POSITION , TEXT FROM ALL_ERRORS   WHERE ALL_ERRORS.OWNER =  :1  AND ALL_ERRORS.NAME =  :1  AND ALL_ERRORS.TYPE =  :1   ORDER BY ALL_ERRORS.SEQUENCE ",
       {txt("SCOTT"), txt("PKG"), txt("PACKAGE BODY")},
       {{"3", "5", "syntax error"}}},
      {"SELECT OWNER , NAME , TYPE FROM ALL_DEPENDENCIES   WHERE REFERENCED_OWNER =  :1  AND REFERENCED_NAME =  :1  AND REFERENCED_TYPE =  :1   ORDER BY OWNER , NAME ",
       {txt("SCOTT"), txt("PKG"), txt("PACKAGE")},
       {{"SCOTT", "PKG", "PACKAGE BODY"}}},
      {"SELECT OWNER , TRIGGER_NAME , TRIGGER_TYPE , TRIGGERING_EVENT , TABLE_OWNER , TABLE_NAME , STATUS FROM ALL_TRIGGERS   WHERE TABLE_NAME =  :1  AND TABLE_OWNER =  :1   ORDER BY OWNER , TRIGGER_NAME ",
       {txt("T"), txt("SCOTT")},
       {{"SCOTT", "T_BI", "BEFORE EACH ROW", "INSERT OR UPDATE", "SCOTT", "T", "ENABLED"}}},
      {"SELECT TABLE_NAME FROM ALL_TABLES   WHERE OWNER =  :1   ORDER BY TABLE_NAME ", {txt("SCOTT")}, {{"T"}}},
      {"SELECT DISTINCT GRANTEE FROM ALL_TAB_PRIVS   WHERE TABLE_SCHEMA =  :1  AND TABLE_NAME =  :1   ORDER BY GRANTEE ",
       {txt("SCOTT"), txt("T")},
       {{"PUBLIC"}}},
      {"SELECT COLUMN_NAME , DATA_TYPE , DATA_LENGTH , DATA_PRECISION , DATA_SCALE FROM ALL_TAB_COLUMNS   WHERE OWNER =  :1  AND TABLE_NAME =  :1   ORDER BY COLUMN_NAME ",
       {txt("SCOTT"), txt("T")},
       {{"ID", "NUMBER", "22", "6", "0"}, {"V", "VARCHAR2", "10", "", ""}}},
      {"SELECT VIEW_NAME , VIEW_TYPE_OWNER , VIEW_TYPE FROM ALL_VIEWS   WHERE OWNER =  :1   ORDER BY VIEW_NAME ",
       {txt("SCOTT")},
       {{"TV", "", ""}}},
      {"SELECT OWNER , TRIGGER_NAME , TRIGGER_TYPE , TRIGGERING_EVENT , TABLE_OWNER , TABLE_NAME , STATUS , REFERENCING_NAMES , WHEN_CLAUSE , TRIGGER_BODY FROM ALL_TRIGGERS   WHERE OWNER =  :1  AND TABLE_NAME =  :1  AND TRIGGER_NAME =  :1   ",
       {txt("SCOTT"), txt("T"), txt("T_BI")},
       {{"SCOTT", "T_BI", "BEFORE EACH ROW", "INSERT OR UPDATE", "SCOTT", "T", "ENABLED",
         "REFERENCING NEW AS NEW OLD AS OLD", "new.id > 0", "begin null; end;"}}},
      {"SELECT COLUMN_NAME FROM ALL_TRIGGER_COLS   WHERE TRIGGER_OWNER =  :1  AND TABLE_NAME =  :1  AND TRIGGER_NAME =  :1  AND COLUMN_LIST =  'YES'   ",
       {txt("SCOTT"), txt("T"), txt("T_BI")},
       {{"V"}}},
      {"SELECT TABLE_NAME , TABLE_TYPE_OWNER , TABLE_TYPE FROM ALL_ALL_TABLES   WHERE OWNER =  :1   ORDER BY TABLE_NAME ",
       {txt("SCOTT")},
       {{"T", "", ""}}},
      {"SELECT COLUMN_NAME , DATA_TYPE , DATA_TYPE_OWNER , DATA_TYPE_MOD , DATA_LENGTH , DATA_PRECISION , DATA_SCALE FROM ALL_TAB_COLUMNS   WHERE OWNER =  :1  AND TABLE_NAME =  :1   ORDER BY COLUMN_ID ",
       {txt("SCOTT"), txt("T")},
       {{"ID", "NUMBER", "", "", "22", "6", "0"}, {"V", "VARCHAR2", "", "", "10", "", ""}}},
      {"SELECT STATUS FROM ALL_TRIGGERS   WHERE OWNER =  :1  AND TABLE_NAME =  :1  AND TRIGGER_NAME =  :1   ",
       {txt("SCOTT"), txt("T"), txt("T_BI")},
       {{"ENABLED"}}},
      {"SELECT USERNAME FROM ALL_USERS   WHERE EXISTS  (SELECT  NULL  FROM ALL_OBJECTS   WHERE USERNAME =  OWNER  AND OBJECT_TYPE IN ( 'FUNCTION' , 'PROCEDURE' , 'PACKAGE' , 'PACKAGE BODY' , 'TRIGGER' , 'TABLE' , 'VIEW' , 'TYPE' , 'TYPE BODY' , 'JAVA SOURCE' , 'JAVA CLASS' )   )   ORDER BY USERNAME ",
       {},
       {{"SCOTT"}, {"SYSTEM"}}},
      {"SELECT A.OWNER , A.TYPE_NAME , TYPECODE , ATTRIBUTES , METHODS , INCOMPLETE , COLL_TYPE , ELEM_TYPE_OWNER , ELEM_TYPE_NAME , ELEM_TYPE_MOD , LENGTH , PRECISION , SCALE , UPPER_BOUND FROM ALL_TYPES A , ALL_COLL_TYPES C   WHERE A.OWNER =  :1  AND A.OWNER =  C.OWNER (+)    AND A.TYPE_NAME =  C.TYPE_NAME (+)     ORDER BY A.TYPE_NAME ",
       {txt("SCOTT")},
       {{"SCOTT", "NUMS", "COLLECTION", "0", "0", "NO", "VARYING ARRAY", "", "NUMBER", "", "", "",
         "", "10"},
        {"SCOTT", "POINT", "OBJECT", "2", "1", "NO", "", "", "", "", "", "", "", ""}}},
      {"SELECT METHOD_NAME , METHOD_TYPE , METHOD_NO , RESULTS FROM ALL_TYPE_METHODS   WHERE OWNER =  :1  AND TYPE_NAME =  :1   ORDER BY METHOD_NO ",
       {txt("SCOTT"), txt("POINT")},
       {{"LEN", "PUBLIC", "1", "1"}}},
      {"SELECT ATTR_NAME , ATTR_TYPE_OWNER , ATTR_TYPE_NAME , ATTR_TYPE_MOD , LENGTH , PRECISION , SCALE FROM ALL_TYPE_ATTRS   WHERE OWNER =  :1  AND TYPE_NAME =  :1   ",
       {txt("SCOTT"), txt("POINT")},
       {{"X", "", "NUMBER", "", "", "", ""}, {"Y", "", "NUMBER", "", "", "", ""}}},
      // The two direct queries of the schema browser.
      {"SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_TYPE IN ('PROCEDURE','FUNCTION','PACKAGE','PACKAGE BODY','TYPE','TYPE BODY') ORDER BY OBJECT_NAME",
       {txt("SCOTT")},
       {{"NUMS", "TYPE", "VALID"}, {"PKG", "PACKAGE", "VALID"}, {"PKG", "PACKAGE BODY", "INVALID"},
        {"POINT", "TYPE", "VALID"}}},
      {"SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = :3 ORDER BY LINE",
       {txt("SCOTT"), txt("PKG"), txt("PACKAGE")},
       {{"package PKG is"}, {"end;"}}},
  };
  // Everything runs in SCOTT's session. In the query that counts four named objects the answer is
  // 2, because the two Java classes it asks for under SYSTEM were seeded under SCOTT. A statement
  // that fails ends the test here, while a difference in rows is recorded and the loop goes on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Rows rows;
    Status st = run(*scott_, c.sql, &rows, c.binds);
    ASSERT_TRUE(st.ok()) << st.render();
    EXPECT_EQ(rows, c.rows);
  }
}

// A compiler that finds nothing wrong, and a runner that answers the
// reflection package's functions with their name and arguments.
class CleanCompiler : public UnitCompiler {
 public:
  // An empty result carries no errors, so the units saved in the test below come out VALID
  // whatever their text says.
  UnitCompileResult compile(const UnitSource&, UnitCatalog&) override { return {}; }
};
// Stands in for running stored code, so that a query calling package functions shows in its own
// result which function was reached, for whom and with what arguments.
class EchoRunner : public RoutineRunner {
 public:
  Status call(Session& session, const RoutineCall& c, Value& result) override {
    // The user before the colon is the session's, while the owner after it comes from the resolved
    // call. SCOTT calling a function in SYSTEM's package therefore gives a text that starts with
    // "SCOTT:SYSTEM.", which shows that the unqualified name was resolved to its owner.
    std::string out = session.user() + ":" + c.owner + "." + c.package + "." + c.name + "(";
    // Arguments are joined by commas without blanks, in call order, and the expected strings below
    // have to be written the same way.
    for (std::size_t i = 0; i < c.args.size(); ++i) out += (i ? "," : "") + toText(c.args[i]);
    // The result is text even for functions declared to return NUMBER, so the expected MODIFIERS
    // and PROPS columns hold the echoed call as well.
    result = out + ")";
    return {};
  }
};

// The statements that save, compile and drop stored units as the editors
// and the schema browser send them, and the dictionary query that calls the
// reflection package's functions in its select list.
TEST_F(FixedStatements, UnitStatementsAndStoredFunctionsInSql) {
  // Neither hook is tied to a session, so both go in before the first unit is saved, and one
  // installation serves `scott_` and `system_` alike.
  installUnitCompiler(std::make_shared<CleanCompiler>());
  installRoutineRunner(std::make_shared<EchoRunner>());
  struct Uninstall {
    ~Uninstall() {
      installUnitCompiler(nullptr);
      installRoutineRunner(nullptr);
    }
  } uninstall;
  // Order matters: a unit is created before it is compiled, granted or dropped, and a
  // specification comes before its body. The line breaks and the closing ";\n" belong to the texts
  // as sent. At the end the specifications of PK2 and PT, the procedure P1 and the function F1
  // remain; both bodies, the trigger and the Java source are gone.
  const char* unitStatements[] = {
      "CREATE OR REPLACE\nPACKAGE pk2 IS\n  PROCEDURE p;\nEND;\n",
      "CREATE OR REPLACE\nPACKAGE BODY pk2 IS\n  PROCEDURE p IS BEGIN NULL; END;\nEND;\n",
      "CREATE OR REPLACE\nPROCEDURE SCOTT.P1 IS BEGIN NULL; END;",
      "CREATE OR REPLACE\nFUNCTION f1 RETURN NUMBER IS BEGIN RETURN 1; END;",
      "CREATE OR REPLACE\nTYPE pt AS OBJECT (x NUMBER)",
      "CREATE OR REPLACE\nTYPE BODY pt IS END;",
      "ALTER PACKAGE PK2 COMPILE;\n",
      "ALTER PACKAGE PK2 BODY COMPILE;\n",
      "ALTER PROCEDURE P1 COMPILE;\n",
      "ALTER TYPE PT BODY COMPILE;\n",
      "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"Q3\" RESOLVER ((* SCOTT)(* PUBLIC)) AS\nclass Q3 {}\n",
      "ALTER JAVA SOURCE \"Q3\" RESOLVER ((* SCOTT)) RESOLVE;\n",
      "CREATE OR REPLACE TRIGGER T_AI AFTER INSERT OR DELETE ON T FOR EACH ROW\nBEGIN NULL; END;",
      "ALTER TRIGGER T_AI DISABLE",
      "ALTER TRIGGER T_AI ENABLE",
      "ALTER TABLE T DISABLE ALL TRIGGERS",
      "ALTER TABLE T ENABLE ALL TRIGGERS",
      "GRANT EXECUTE ON PK2 TO ADAM",
      "GRANT EXECUTE ON P1 TO PUBLIC",
      "DROP TRIGGER T_AI;\n",
      "DROP PACKAGE BODY PK2;\n",
      "DROP JAVA SOURCE \"Q3\";\n",
      "DROP TYPE BODY PT;\n",
  };
  for (const char* sql : unitStatements) {
    SCOPED_TRACE(sql);
    Status st = run(*scott_, sql);
    // Does not stop at a failure, so the remaining texts are still tried; one that depends on a
    // failed CREATE may then fail as well.
    EXPECT_TRUE(st.ok()) << st.render();
  }
  // Names written without quotes are stored in upper case, so pk2 is found as PK2. PK2 and PT
  // appear once each, without a body row, which shows that dropping a body leaves its
  // specification in place and VALID.
  EXPECT_EQ(rowsOf(*scott_, "SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = :1 AND "
                            "OBJECT_NAME IN ('PK2', 'P1', 'F1', 'PT') ORDER BY 1, 2",
                   {txt("SCOTT")}),
            (Rows{{"F1", "FUNCTION", "VALID"}, {"P1", "PROCEDURE", "VALID"}, {"PK2", "PACKAGE", "VALID"},
                  {"PT", "TYPE", "VALID"}}));
  // ADAM alone is expected, since the grant to PUBLIC was made on P1 and not on this package. The
  // same query finds privileges on packages as well as tables, although its column is called
  // TABLE_NAME.
  EXPECT_EQ(rowsOf(*scott_, "SELECT DISTINCT GRANTEE FROM ALL_TAB_PRIVS WHERE TABLE_SCHEMA = :1 AND TABLE_NAME = :1 ORDER BY GRANTEE",
                   {txt("SCOTT"), txt("PK2")}),
            (Rows{{"ADAM"}}));

  // The reflection package (the database has one under a public synonym),
  // saved again by its owner and visible to all.
  for (const char* sql : {"CREATE OR REPLACE\nPACKAGE QNT_QZ_REFLECTION IS\n"
                          "  FUNCTION GETCLASSMODSTRING(o VARCHAR2, n VARCHAR2, c VARCHAR2) RETURN VARCHAR2;\n"
                          "  FUNCTION GETCLASSMODIFIERS(o VARCHAR2, n VARCHAR2, c VARCHAR2) RETURN NUMBER;\n"
                          "  FUNCTION GETCLASSPROPERTIES(o VARCHAR2, n VARCHAR2, c VARCHAR2) RETURN NUMBER;\nEND;\n",
                          "GRANT EXECUTE ON QNT_QZ_REFLECTION TO PUBLIC"}) {
    // Run by SYSTEM, so the unqualified package name lands in SYSTEM's schema, and SYSTEM as the
    // owner can pass on the right to execute it.
    Status st = run(*system_, sql);
    ASSERT_TRUE(st.ok()) << sql << ": " << st.render();
  }
  // Still 2 after the package was saved again: the new version replaced the old one, is VALID and
  // remains visible to SCOTT.
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT (*) FROM ALL_OBJECTS   WHERE ( OWNER =  'SYS'  AND OBJECT_NAME =  'DB_JAVA'  AND OBJECT_TYPE =  'PACKAGE'  AND ALL_OBJECTS.STATUS =  'VALID' )  OR ( OWNER =  'SYSTEM'  AND OBJECT_NAME =  'QNT_QZ_REFLECTION'  AND OBJECT_TYPE =  'PACKAGE'  AND ALL_OBJECTS.STATUS =  'VALID' )   "),
            (Rows{{"2"}}));
  const Value sep = txt("/");
  // The package name with its slash takes 11 characters, so a class directly inside has no further
  // slash from position 12 on, and its first 11 characters equal "quorin/tbz/". The first six
  // binds are owner and package for the three function calls; the third argument of each call is
  // the row's own LONGNAME. The query names the package without an owner, yet the expected texts
  // show SYSTEM.
  const Case q11 = {
      "SELECT OBJECT_NAME , LONGNAME NAME , OBJECT_TYPE , STATUS , QNT_QZ_REFLECTION.GETCLASSMODSTRING(:1 , :1 , LONGNAME )  MODSTR , QNT_QZ_REFLECTION.GETCLASSMODIFIERS(:1 , :1 , LONGNAME )  MODIFIERS , QNT_QZ_REFLECTION.GETCLASSPROPERTIES(:1 , :1 , LONGNAME )  PROPS FROM (SELECT OBJECT_NAME , NVL(LONGNAME , OBJECT_NAME )  LONGNAME , OBJECT_TYPE , STATUS FROM ALL_OBJECTS , JAVASNM   WHERE OWNER =  :1  AND OBJECT_TYPE =  'JAVA CLASS'  AND OBJECT_NAME =  SHORT (+)     )   WHERE INSTR(LONGNAME , :1 , :1 )  =  0  AND ( :1 IS NULL   OR SUBSTR(LONGNAME , 1 , :1 )  =  ( :1 ||  :1 )  )   ORDER BY 2 ",
      // The classes directly in package quorin/tbz (11 characters).
      {txt("SCOTT"), txt("quorin/tbz"), txt("SCOTT"), txt("quorin/tbz"), txt("SCOTT"), txt("quorin/tbz"),
       txt("SCOTT"), sep, num(12), txt("quorin/tbz"), num(11), txt("quorin/tbz"), sep},
      {{"Q1", "quorin/tbz/Reflection", "JAVA CLASS", "VALID",
        "SCOTT:SYSTEM.QNT_QZ_REFLECTION.GETCLASSMODSTRING(SCOTT,quorin/tbz,quorin/tbz/Reflection)",
        "SCOTT:SYSTEM.QNT_QZ_REFLECTION.GETCLASSMODIFIERS(SCOTT,quorin/tbz,quorin/tbz/Reflection)",
        "SCOTT:SYSTEM.QNT_QZ_REFLECTION.GETCLASSPROPERTIES(SCOTT,quorin/tbz,quorin/tbz/Reflection)"},
       {"Q2", "quorin/tbz/SchemaClassLoader", "JAVA CLASS", "VALID",
        "SCOTT:SYSTEM.QNT_QZ_REFLECTION.GETCLASSMODSTRING(SCOTT,quorin/tbz,quorin/tbz/SchemaClassLoader)",
        "SCOTT:SYSTEM.QNT_QZ_REFLECTION.GETCLASSMODIFIERS(SCOTT,quorin/tbz,quorin/tbz/SchemaClassLoader)",
        "SCOTT:SYSTEM.QNT_QZ_REFLECTION.GETCLASSPROPERTIES(SCOTT,quorin/tbz,quorin/tbz/SchemaClassLoader)"}}};
  Rows rows;
  Status st = run(*scott_, q11.sql, &rows, q11.binds);
  ASSERT_TRUE(st.ok()) << st.render();
  EXPECT_EQ(rows, q11.rows);
  // Without execute on the package the query is refused.
  ASSERT_TRUE(run(*system_, "REVOKE EXECUTE ON QNT_QZ_REFLECTION FROM PUBLIC").ok());
  // The same text in the same session succeeded just before, so the privilege has to be checked
  // again for this run and not remembered from the last one. No rows are collected, as only the
  // error number matters.
  EXPECT_EQ(run(*scott_, q11.sql, nullptr, q11.binds).number, err::kInsufficientPrivileges);
}

}  // namespace
