// The engine installed as the database's compiler: stored units compile
// against each other and against tables through the catalog, with their
// messages, dependencies and signature-driven invalidation.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/session.h"
#include "db/statement.h"
#include "engine/db_compiler.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

class DbCompiler : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseCompiler(); }
  void SetUp() override {
    ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s_->execute("CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))").ok());
  }
  std::string status(const char* name, const char* type) {
    Rows r = rows(std::string("SELECT status FROM user_objects WHERE object_name = '") + name +
                  "' AND object_type = '" + type + "'");
    return r.empty() ? "(none)" : r[0][0];
  }
};

TEST_F(DbCompiler, PackagesCompileAgainstEachOtherAndTables) {
  ASSERT_TRUE(exec("CREATE OR REPLACE\nPACKAGE pk IS\n  g NUMBER := 0;\n  PROCEDURE p(x NUMBER);\nEND pk;\n").ok());
  ASSERT_TRUE(exec("CREATE OR REPLACE\nPACKAGE BODY pk IS\n  PROCEDURE p(x NUMBER) IS\n    r emp%ROWTYPE;\n"
                   "  BEGIN\n    g := g + x + r.sal;\n  END;\nEND pk;\n").ok());
  ASSERT_TRUE(exec("CREATE PROCEDURE use_pk IS BEGIN pk.p(1); END;").ok());
  EXPECT_EQ(status("PK", "PACKAGE"), "VALID");
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "VALID");
  EXPECT_EQ(status("USE_PK", "PROCEDURE"), "VALID");
  EXPECT_EQ(rows("SELECT name, type, referenced_name, referenced_type FROM user_dependencies ORDER BY 1, 2, 3"),
            (Rows{{"PK", "PACKAGE BODY", "EMP", "TABLE"},
                  {"PK", "PACKAGE BODY", "PK", "PACKAGE"},
                  {"USE_PK", "PROCEDURE", "PK", "PACKAGE"}}));

  // A body-only change and a relaid spec leave the users valid.
  ASSERT_TRUE(exec("CREATE OR REPLACE PACKAGE pk IS g NUMBER := 0; PROCEDURE p(x NUMBER); END pk;").ok());
  EXPECT_EQ(status("USE_PK", "PROCEDURE"), "VALID");
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "VALID");

  // A changed specification invalidates them; the caller then fails to compile.
  ASSERT_TRUE(exec("CREATE OR REPLACE PACKAGE pk IS g NUMBER := 0; PROCEDURE p(x NUMBER, y NUMBER); END pk;").ok());
  EXPECT_EQ(status("USE_PK", "PROCEDURE"), "INVALID");
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "INVALID");
  db::Status info;
  ASSERT_TRUE(exec("ALTER PROCEDURE use_pk COMPILE", &info).ok());
  EXPECT_EQ(info.number, 24344);
  EXPECT_EQ(status("USE_PK", "PROCEDURE"), "INVALID");
  Rows errs = rows("SELECT line, position FROM user_errors WHERE name = 'USE_PK'");
  ASSERT_FALSE(errs.empty());
  EXPECT_EQ(errs[0], (std::vector<std::string>{"1", "27"}));  // the call, column of the stored text

  // A changed table invalidates the units that read it; a dropped one fails their compile.
  ASSERT_TRUE(exec("ALTER PACKAGE pk COMPILE", &info).ok());
  EXPECT_EQ(info.number, 24344);
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "INVALID");  // its spec changed: p takes y now
  ASSERT_TRUE(exec("CREATE OR REPLACE PACKAGE BODY pk IS\n  PROCEDURE p(x NUMBER, y NUMBER) IS r emp%ROWTYPE;"
                   " BEGIN g := r.sal; END;\nEND pk;").ok());
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "VALID");
  ASSERT_TRUE(exec("ALTER TABLE emp ADD (bonus NUMBER)").ok());
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "INVALID");
  ASSERT_TRUE(exec("ALTER PACKAGE pk COMPILE BODY").ok());
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "VALID");
  ASSERT_TRUE(exec("DROP TABLE emp").ok());
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "INVALID");
  ASSERT_TRUE(exec("ALTER PACKAGE pk COMPILE BODY", &info).ok());
  EXPECT_EQ(info.number, 24344);
}

TEST_F(DbCompiler, ErrorsAreReportedByLine) {
  db::Status info;
  ASSERT_TRUE(exec("CREATE FUNCTION f RETURN NUMBER IS\nBEGIN\n  RETURN nothing_here;\nEND;", &info).ok());
  EXPECT_EQ(info.number, 24344);
  EXPECT_EQ(status("F", "FUNCTION"), "INVALID");
  Rows errs = rows("SELECT line, attribute FROM user_errors WHERE name = 'F' ORDER BY sequence");
  ASSERT_FALSE(errs.empty());
  EXPECT_EQ(errs[0], (std::vector<std::string>{"3", "ERROR"}));
  // A trigger compiles against its table's columns.
  ASSERT_TRUE(exec("CREATE TRIGGER emp_bi BEFORE INSERT ON emp FOR EACH ROW\nBEGIN\n  :new.sal := nvl(:new.sal, 0);\nEND;", &info).ok());
  EXPECT_TRUE(info.ok()) << info.render();
  EXPECT_EQ(status("EMP_BI", "TRIGGER"), "VALID");
}

}  // namespace
