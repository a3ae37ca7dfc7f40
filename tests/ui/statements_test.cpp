// Stored-unit and trigger statements, byte for byte, with hostile names.
#include <gtest/gtest.h>

#include "ui/qzuswstmt.h"

namespace {

using namespace ui;

TEST(Statements, IdentifiersAreQuotedUnlessPlainUpperCase) {
  // A plain name starts with an upper-case letter and goes on with upper-case letters, digits, _,
  // $ or #. The rest is wrapped in double quotes with inner quotes doubled, so a"b becomes "a""b"
  // and a semicolon stays inside the name. An empty name still gives a pair of quotes.
  struct { const char* in; const char* out; } cases[] = {
      {"EMP", "EMP"},           {"EMP_1$#", "EMP_1$#"}, {"emp", "\"emp\""},
      {"1EMP", "\"1EMP\""},     {"my tab", "\"my tab\""}, {"a\"b", "\"a\"\"b\""},
      {"EMP;DROP", "\"EMP;DROP\""}, {"", "\"\""},
  };
  for (auto& c : cases) EXPECT_EQ(sqlIdentifier(c.in), c.out) << c.in;
  // With true the owner is left out; with false owner and name are quoted separately, so the dot
  // stays outside the quotes.
  EXPECT_EQ(sqlName("SCOTT", "P", true), "P");
  EXPECT_EQ(sqlName("scott", "p", false), "\"scott\".\"p\"");
}

TEST(Statements, GranteesAreIdentifiersAndGrantsQuoteBothNames) {
  // A null sql marks input that must be refused. Unquoted input is folded to upper case, while
  // quoted input keeps its case but needs inner quotes doubled, and a line break is refused even
  // inside quotes.
  struct { const char* typed; const char* sql; } cases[] = {
      {"adam", "ADAM"},         {"Adam_1$#", "ADAM_1$#"},    {"\"adam\"", "\"adam\""},
      {"\"a\"\"b\"", "\"a\"\"b\""}, {"\"a\"b\"", nullptr},      {"adam; DROP USER x", nullptr},
      {"1adam", nullptr},       {"", nullptr},              {"\"\"", nullptr},
      {"\"a\nb\"", nullptr},     {"a b", nullptr},
  };
  for (auto& c : cases) {
    const std::optional<std::string> got = sqlGrantee(c.typed);
    // The fallback text turns an unexpected refusal into a readable mismatch instead of reading an
    // empty optional.
    if (c.sql) EXPECT_EQ(got.value_or("<none>"), c.sql) << c.typed;
    else EXPECT_FALSE(got) << c.typed;
  }
  // The object and grantee go in as given, so callers must pass them already quoted.
  EXPECT_EQ(grantStatement(sqlName("scott", "my proc", false), "ADAM", true),
            "GRANT EXECUTE ON \"scott\".\"my proc\" TO ADAM;\n");
  EXPECT_EQ(grantStatement("P", "\"adam\"", false), "REVOKE EXECUTE ON P FROM \"adam\";\n");
}

TEST(Statements, CompileDropAndSaveHeads) {
  // The pattern is quoted even when it is *, while the schema follows the identifier rule: SCOTT
  // stays bare, public is quoted.
  const ResolverEntry resolver[] = {{"*", "SCOTT"}, {"com.x", "public"}};
  struct { std::uint32_t kind; const char* compile; const char* drop; } cases[] = {
      {kStoredProcedure, "ALTER PROCEDURE N COMPILE;\n", "DROP PROCEDURE N;\n"},
      {kStoredFunction, "ALTER FUNCTION N COMPILE;\n", "DROP FUNCTION N;\n"},
      {kStoredPackageSpec, "ALTER PACKAGE N COMPILE;\n", "DROP PACKAGE N;\n"},
      {kStoredPackageBody, "ALTER PACKAGE N BODY COMPILE;\n", "DROP PACKAGE BODY N;\n"},
      {kStoredTypeSpec, "ALTER TYPE N COMPILE;\n", "DROP TYPE N;\n"},
      {kStoredTypeBody, "ALTER TYPE N COMPILE;\n", "DROP TYPE BODY N;\n"},
      {kStoredJavaClass, "ALTER JAVA CLASS N RESOLVER ((\"*\" SCOTT)(\"com.x\" \"public\")) RESOLVE;\n",
       "DROP JAVA CLASS N;\n"},
      {kStoredJavaSource, "ALTER JAVA SOURCE N RESOLVER ((\"*\" SCOTT)(\"com.x\" \"public\")) COMPILE;\n",
       "DROP JAVA SOURCE N;\n"},
  };
  for (auto& c : cases) {
    // The resolver is passed for every kind, so the rows that are not Java also show it being
    // ignored.
    EXPECT_EQ(compileStatement(c.kind, "N", resolver), c.compile) << c.kind;
    EXPECT_EQ(dropStatement(c.kind, "N"), c.drop) << c.kind;
  }
  EXPECT_EQ(compileStatement(kStoredJavaClass, "N"), "ALTER JAVA CLASS N RESOLVE;\n");
  EXPECT_EQ(saveHead(kStoredProcedure, "N"), "CREATE OR REPLACE\n");
  EXPECT_EQ(saveHead(kStoredJavaSource, "\"scott\".\"Hello\"", resolver),
            "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"scott\".\"Hello\" RESOLVER ((\"*\" SCOTT)(\"com.x\" "
            "\"public\")) AS\n");
}

TEST(Statements, TriggerClausesInOrder) {
  TriggerDefinition t;
  t.owner = "SCOTT";
  t.name = "emp_audit";
  t.baseOwner = "hr";
  t.baseName = "emp";
  t.onInsert = t.onUpdate = t.onDelete = true;
  t.updateColumns = {"SAL", "comm"};
  t.rowLevel = true;
  t.newName = "N";
  t.oldName = "O";
  t.when = "N.SAL > 0";
  t.body = "BEGIN\n  NULL;\nEND;";
  std::string why;
  // True drops the trigger's owner, yet the table keeps "hr" because that differs from SCOTT.
  // Events come out as INSERT, DELETE, UPDATE, with the column list last.
  EXPECT_EQ(triggerStatement(t, true, why),
            "CREATE OR REPLACE TRIGGER \"emp_audit\" AFTER INSERT OR DELETE OR UPDATE OF SAL, \"comm\" ON "
            "\"hr\".\"emp\" REFERENCING NEW AS N OLD AS O FOR EACH ROW WHEN (N.SAL > 0)\nBEGIN\n  NULL;\nEND;\n");
  // A view: INSTEAD OF, no column list, no WHEN; REFERENCING only with names.
  t.onView = true;
  t.onInsert = false;
  t.newName = t.oldName = "";
  t.owner = t.baseOwner = "SCOTT";
  t.baseName = "EMP_V";
  // The column list and the condition are still set in t from above, so their absence here comes
  // from onView. The base owner now equals the trigger's and is dropped too.
  EXPECT_EQ(triggerStatement(t, true, why),
            "CREATE OR REPLACE TRIGGER \"emp_audit\" INSTEAD OF DELETE OR UPDATE ON EMP_V FOR EACH ROW\n"
            "BEGIN\n  NULL;\nEND;\n");
  // Statement level: none of the row clauses even with texts held.
  t.rowLevel = false;
  t.newName = "N";
  EXPECT_EQ(triggerStatement(t, false, why),
            "CREATE OR REPLACE TRIGGER SCOTT.\"emp_audit\" INSTEAD OF DELETE OR UPDATE ON SCOTT.EMP_V\n"
            "BEGIN\n  NULL;\nEND;\n");
  // The arguments run insert, update, delete, which is not the order of the output.
  EXPECT_EQ(triggerEvents(true, false, true), "INSERT OR DELETE");
  EXPECT_EQ(triggerEvents(false, true, true), "DELETE OR UPDATE");
}

TEST(Statements, IncompleteTriggersAreRefusedWithAReason) {
  TriggerDefinition t;
  t.name = "T";
  t.baseName = "EMP";
  t.body = "BEGIN NULL; END;";
  std::string why;
  // An empty result is the refusal; the reason comes back through why.
  EXPECT_EQ(triggerStatement(t, true, why), "");
  EXPECT_EQ(why, "no triggering event is chosen");
  EXPECT_EQ(triggerDropStatement("scott", "t x", false), "DROP TRIGGER \"scott\".\"t x\";\n");
}

}  // namespace
