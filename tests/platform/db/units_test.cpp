// Stored units through the statement interface with a stand-in compiler:
// source kept by line, status, errors, dependencies, invalidation of
// dependants by signature, ALTER ... COMPILE, DROP, privileges, and the
// dictionary rows of triggers and types.
#include <functional>

#include "db/units.h"
#include "db_fixture.h"
#include "platform/db/src/java_compile.h"

using namespace db;
using namespace dbtest;

namespace {

// A compiler for tests. "!ERR" anywhere is an error at its place; a line
// "-- USES NAME" refers to the specification NAME (an error when the catalog
// does not give it); the signature of a specification is a hash of its text
// without blanks, so layout alone never changes it.
class StandInCompiler : public UnitCompiler {
 public:
  // Walks the text one byte at a time and tests for both markers at each position. Lines and
  // positions are counted from 1, starting at the beginning of unit.source.
  UnitCompileResult compile(const UnitSource& unit, UnitCatalog& catalog) override {
    ++compiles;
    UnitCompileResult r;
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < unit.source.size(); ++i) {
      if (unit.source.compare(i, 4, "!ERR") == 0)
        r.messages.push_back({line, int(i - lineStart) + 1, 103, true, "found !ERR"});
      if (unit.source.compare(i, 8, "-- USES ") == 0) {
        // The name runs to the next blank or line end. When neither follows, end is npos, and the
        // oversized count makes substr stop at the end of the text.
        std::size_t end = unit.source.find_first_of(" \n", i + 8);
        const std::string name = unit.source.substr(i + 8, end - (i + 8));
        UnitSource found;
        // The name goes to the catalog whole and with an empty owner, so SCOTT.PK arrives as one
        // string. A hit becomes a reference; a miss is an error, which leaves the unit invalid.
        if (catalog.findSpecification("", name, found))
          r.references.push_back({found.owner, found.name, found.type, 0});
        else
          r.messages.push_back({line, int(i - lineStart) + 1, 201, true, "not found: " + name});
      }
      // Done after the marker tests, so a marker is still placed on the line it begins in.
      if (unit.source[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    // Package and type bodies are left without a signature. For a procedure or function the whole
    // text is hashed, its statements included.
    if (unit.type == "PACKAGE" || unit.type == "PROCEDURE" || unit.type == "FUNCTION" ||
        unit.type == "TYPE") {
      // Both layouts of PK used below squeeze to PACKAGEpkISPROCEDUREp(nNUMBER);END; and so hash
      // alike. Carriage returns and letter case are kept and do count.
      std::string squeezed;
      for (char ch : unit.source)
        if (ch != ' ' && ch != '\n' && ch != '\t') squeezed += ch;
      // Setting the lowest bit keeps the signature from being zero; two hashes that differ in just
      // that bit become equal.
      r.signature = std::hash<std::string>{}(squeezed) | 1;
    }
    return r;
  }
  int compiles = 0;
};

// Scott is the usual user, the administrator holds wider rights, and ADAM is a developer outside
// Scott's schema. The compiler and the javac path are set outside the sessions, so TearDown has to
// undo them for the tests that follow.
class Units : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    compiler_ = std::make_shared<StandInCompiler>();
    // In place before the sessions run DDL, because units created without a compiler are stored
    // invalid.
    installUnitCompiler(compiler_);
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    ASSERT_TRUE(admin_->execute("CREATE USER adam IDENTIFIED BY pw").ok());
    grantDeveloper(*admin_, "ADAM");
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
  }
  void TearDown() override {
    installUnitCompiler(nullptr);
    db::detail::useJavacPath(std::nullopt);
    scott_.reset();
    admin_.reset();
    DbTest::TearDown();
  }
  // A unit with compile errors is still stored and the call still succeeds: 24344 shows up in
  // info, not in the returned status. The statement ends with this function, so its info is copied
  // out first, also when prepare failed and nothing was executed.
  Status exec(Session& s, std::string_view sql, Status* info = nullptr) {
    Statement stmt;
    Status st = stmt.prepare(s, sql);
    if (st) st = stmt.execute();
    if (info) *info = stmt.info();
    return st;
  }
  // Asks through Scott's session, so it covers his schema whoever created the unit. Names are
  // compared as stored, hence SHOW_IT for an unquoted Show_It. The text (none) tells a dropped
  // unit from an invalid one.
  std::string status(std::string_view name, std::string_view type) {
    Rows r = rowsOf(*scott_, "SELECT status FROM user_objects WHERE object_name = :1 AND object_type = :2",
                    {std::string(name), std::string(type)});
    return r.empty() ? "(none)" : r[0][0];
  }

  std::shared_ptr<StandInCompiler> compiler_;
  std::unique_ptr<Session> admin_, scott_;
};

// Starts at the unit's own word, so each test puts its own CREATE or CREATE OR REPLACE in front.
constexpr const char* kSpec = "PACKAGE pk IS\n  PROCEDURE p(n NUMBER);\nEND;\n";

TEST_F(Units, SourceIsKeptByLineExactlyAsSent) {
  // The text from the unit's word on, with blanks, case and the lack of a final line end.
  const std::string unit = "procedure Show_It(\"a b\" VARCHAR2) is\r\n  x varchar2(10) := 'it''s';\n\nbegin null; end;";
  Status info;
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE\n" + unit, &info).ok());
  EXPECT_TRUE(info.ok());
  Rows lines = rowsOf(*scott_, "SELECT line, text FROM all_source WHERE owner = 'SCOTT' AND name = 'SHOW_IT' ORDER BY line");
  ASSERT_EQ(lines.size(), 4u);
  std::string joined;
  // Line ends are part of the stored text, so plain concatenation must give the unit back byte for
  // byte.
  for (const auto& l : lines) joined += l[1];
  EXPECT_EQ(joined, unit);
  EXPECT_EQ(lines[0][1], "procedure Show_It(\"a b\" VARCHAR2) is\r\n");
  // The empty third line has a row of its own, which makes this one number 4.
  EXPECT_EQ(lines[3], (std::vector<std::string>{"4", "begin null; end;"}));
  EXPECT_EQ(status("SHOW_IT", "PROCEDURE"), "VALID");
  // The queries above ran after the CREATE and must not have changed the remembered name.
  EXPECT_EQ(rowsOf(*scott_, "SELECT \"NameFromLastDDL\"(0) FROM dual"), (Rows{{"SHOW_IT"}}));
}

TEST_F(Units, ErrorsStatusAndInfo) {
  Status info;
  ASSERT_TRUE(exec(*scott_, "CREATE FUNCTION f RETURN NUMBER IS\nBEGIN\n  RETURN !ERR;\nEND;", &info).ok());
  EXPECT_EQ(info.number, 24344);
  EXPECT_EQ(status("F", "FUNCTION"), "INVALID");
  // Two blanks and "RETURN " take nine characters, so the marker is at position 10.
  EXPECT_EQ(rowsOf(*scott_, "SELECT line, position, text, attribute FROM all_errors WHERE name = 'F' ORDER BY sequence"),
            (Rows{{"3", "10", "found !ERR", "ERROR"}}));
  // A corrected unit is valid and its messages go.
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;", &info).ok());
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(status("F", "FUNCTION"), "VALID");
  EXPECT_TRUE(rowsOf(*scott_, "SELECT text FROM user_errors WHERE name = 'F'").empty());
}

TEST_F(Units, NamesAreCheckedLikeOtherObjects) {
  ASSERT_TRUE(exec(*scott_, "CREATE PROCEDURE p IS BEGIN NULL; END;").ok());
  // Without OR REPLACE a taken name is 955, even for a unit of the same kind and text.
  EXPECT_EQ(exec(*scott_, "CREATE PROCEDURE p IS BEGIN NULL; END;").number, 955);
  ASSERT_TRUE(exec(*scott_, "CREATE TABLE tab1 (n NUMBER)").ok());
  EXPECT_EQ(exec(*scott_, "CREATE PACKAGE tab1 IS END;").number, 955);
  // A body shares its specification's name.
  ASSERT_TRUE(exec(*scott_, "CREATE PACKAGE pq IS END;").ok());
  ASSERT_TRUE(exec(*scott_, "CREATE PACKAGE BODY pq IS END;").ok());
  EXPECT_EQ(exec(*scott_, "DROP PROCEDURE nothing_here;").number, err::kNoSuchObject);
  EXPECT_EQ(exec(*scott_, "ALTER PROCEDURE nothing_here COMPILE;").number, err::kNoSuchObject);
}

TEST_F(Units, DependantsFollowTheSpecificationSignature) {
  // The order matters: each USES line is looked up while its unit compiles, so PK has to exist
  // before USER_P, and USER_P before TOP_F.
  ASSERT_TRUE(exec(*scott_, std::string("CREATE OR REPLACE\n") + kSpec).ok());
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE PACKAGE BODY pk IS\n  PROCEDURE p(n NUMBER) IS BEGIN NULL; END;\nEND;\n").ok());
  ASSERT_TRUE(exec(*scott_, "CREATE PROCEDURE user_p IS\n-- USES PK\nBEGIN pk.p(1); END;").ok());
  ASSERT_TRUE(exec(*scott_, "CREATE FUNCTION top_f RETURN NUMBER IS\n-- USES USER_P\nBEGIN user_p; RETURN 1; END;").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT name, type, referenced_owner, referenced_name, referenced_type FROM user_dependencies ORDER BY name"),
            (Rows{{"PK", "PACKAGE BODY", "SCOTT", "PK", "PACKAGE"},
                  {"TOP_F", "FUNCTION", "SCOTT", "USER_P", "PROCEDURE"},
                  {"USER_P", "PROCEDURE", "SCOTT", "PK", "PACKAGE"}}));
  for (auto [n, t] : {std::pair{"PK", "PACKAGE BODY"}, {"USER_P", "PROCEDURE"}, {"TOP_F", "FUNCTION"}})
    EXPECT_EQ(status(n, t), "VALID") << n;

  // The same specification laid out anew, and a recompile: nothing changes.
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE PACKAGE pk IS PROCEDURE p(n NUMBER); END;").ok());
  // Recompiling unchanged text yields the same signature, so the dependants must be left alone
  // here too.
  ASSERT_TRUE(exec(*scott_, "ALTER PACKAGE pk COMPILE SPECIFICATION;").ok());
  for (auto [n, t] : {std::pair{"PK", "PACKAGE BODY"}, {"USER_P", "PROCEDURE"}, {"TOP_F", "FUNCTION"}})
    EXPECT_EQ(status(n, t), "VALID") << n;

  // A changed specification: the body and every unit depending on it, directly or not.
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE PACKAGE pk IS PROCEDURE p(n NUMBER, m NUMBER); END;").ok());
  // The added parameter changes the squeezed text and with it the signature. PK itself has just
  // been compiled and is valid.
  EXPECT_EQ(status("PK", "PACKAGE"), "VALID");
  // TOP_F refers to USER_P alone, whose text did not change, so it becomes invalid by way of the
  // chain from PK through USER_P.
  for (auto [n, t] : {std::pair{"PK", "PACKAGE BODY"}, {"USER_P", "PROCEDURE"}, {"TOP_F", "FUNCTION"}})
    EXPECT_EQ(status(n, t), "INVALID") << n;

  // ALTER ... COMPILE brings a unit back; the whole package compiles spec and body.
  ASSERT_TRUE(exec(*scott_, "ALTER PROCEDURE user_p COMPILE;").ok());
  EXPECT_EQ(status("USER_P", "PROCEDURE"), "VALID");
  ASSERT_TRUE(exec(*scott_, "alter package PK compile").ok());
  // COMPILE without SPECIFICATION takes in both parts, which is what revives the body.
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "VALID");

  // DROP PACKAGE takes the body; its users become invalid, and stay so on recompile.
  ASSERT_TRUE(exec(*scott_, "DROP PACKAGE pk;").ok());
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "(none)");
  EXPECT_EQ(status("USER_P", "PROCEDURE"), "INVALID");
  Status info;
  // The unit still exists, so ALTER succeeds and reports the failed lookup through info.
  ASSERT_TRUE(exec(*scott_, "ALTER PROCEDURE user_p COMPILE", &info).ok());
  EXPECT_EQ(info.number, 24344);
  EXPECT_EQ(rowsOf(*scott_, "SELECT text FROM user_errors WHERE name = 'USER_P'"), (Rows{{"not found: PK"}}));
}

TEST_F(Units, OtherSchemasNeedPrivileges) {
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  ASSERT_TRUE(exec(*scott_, std::string("CREATE ") + kSpec).ok());
  EXPECT_EQ(exec(*adam, "CREATE PROCEDURE scott.intruder IS BEGIN NULL; END;").number,
            err::kInsufficientPrivileges);
  // The refused DROP must leave the package as it was; the status check further down confirms it.
  EXPECT_EQ(exec(*adam, "DROP PACKAGE scott.pk").number, err::kInsufficientPrivileges);
  EXPECT_EQ(exec(*adam, "ALTER PACKAGE scott.pk COMPILE").number, err::kInsufficientPrivileges);
  // Adam's own unit cannot see Scott's package until it is granted.
  ASSERT_TRUE(exec(*adam, "CREATE PROCEDURE mine IS\n-- USES SCOTT.PK\nBEGIN NULL; END;").ok());
  // This replaces the unit created just above, so the INVALID below speaks for the unqualified
  // name PK.
  ASSERT_TRUE(exec(*adam, "CREATE OR REPLACE PROCEDURE mine IS\n-- USES PK\nBEGIN NULL; END;").ok());
  EXPECT_EQ(rowsOf(*adam, "SELECT status FROM user_objects WHERE object_name = 'MINE'"), (Rows{{"INVALID"}}));
  EXPECT_EQ(status("PK", "PACKAGE"), "VALID");
  EXPECT_TRUE(rowsOf(*adam, "SELECT name FROM all_source WHERE owner = 'SCOTT'").empty());
  // The administrator holds the ANY privileges.
  ASSERT_TRUE(exec(*admin_, "CREATE PROCEDURE scott.by_admin IS BEGIN NULL; END;").ok());
  // Asked through Scott, because the unit belongs to the schema in its name and not to its
  // creator.
  EXPECT_EQ(status("BY_ADMIN", "PROCEDURE"), "VALID");
}

TEST_F(Units, WithoutCompilerUnitsAreKeptInvalid) {
  installUnitCompiler(nullptr);
  Status info;
  ASSERT_TRUE(exec(*scott_, "CREATE PROCEDURE p IS BEGIN NULL; END;", &info).ok());
  EXPECT_EQ(info.number, 24344);
  EXPECT_EQ(status("P", "PROCEDURE"), "INVALID");
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT(*) FROM user_errors WHERE name = 'P'"), (Rows{{"1"}}));
  // Without a JDK Java is stored and reported absent.
  db::detail::useJavacPath("");
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"Hello\" AS\npublic class Hello { char c = '\"'; }").ok());
  // The quoted name keeps its case, and the stored text starts after AS and its line break. The
  // lone double quote and the semicolon inside the braces must not upset where the statement ends.
  EXPECT_EQ(rowsOf(*scott_, "SELECT object_type, status FROM user_objects WHERE object_name = 'Hello'"),
            (Rows{{"JAVA SOURCE", "INVALID"}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT text FROM user_source WHERE name = 'Hello'"),
            (Rows{{"public class Hello { char c = '\"'; }"}}));
  ASSERT_TRUE(exec(*scott_, "DROP JAVA SOURCE \"Hello\"").ok());
}

TEST_F(Units, TypesFillTheTypeViews) {
  ASSERT_TRUE(exec(*scott_, "CREATE TYPE point AS OBJECT (\n  x NUMBER,\n  y NUMBER(5,2),\n  label VARCHAR2(20),\n"
                            "  MEMBER FUNCTION len RETURN NUMBER,\n  MAP MEMBER FUNCTION key RETURN NUMBER,\n"
                            "  MEMBER PROCEDURE move(dx NUMBER, dy NUMBER)\n);").ok());
  ASSERT_TRUE(exec(*scott_, "CREATE TYPE nums AS VARRAY(10) OF NUMBER(8);").ok());
  // POINT has to exist by now, since it is the element type.
  ASSERT_TRUE(exec(*scott_, "CREATE TYPE points AS TABLE OF scott.point;").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT type_name, typecode, attributes, methods FROM all_types WHERE owner = 'SCOTT' ORDER BY type_name"),
            (Rows{{"NUMS", "COLLECTION", "0", "0"}, {"POINT", "OBJECT", "3", "3"}, {"POINTS", "COLLECTION", "0", "0"}}));
  // NUMBER(5,2) fills precision 5 and scale 2, a plain NUMBER leaves both NULL, and VARCHAR2 fills
  // length instead. NULL reads as an empty string here.
  EXPECT_EQ(rowsOf(*scott_, "SELECT attr_name, attr_type_name, length, precision, scale FROM all_type_attrs WHERE type_name = 'POINT' ORDER BY attr_no"),
            (Rows{{"X", "NUMBER", "", "", ""}, {"Y", "NUMBER", "", "5", "2"}, {"LABEL", "VARCHAR2", "20", "", ""}}));
  // The results column is 1 for a function and 0 for a procedure; MAP takes the place of PUBLIC.
  EXPECT_EQ(rowsOf(*scott_, "SELECT method_name, method_type, results FROM all_type_methods WHERE type_name = 'POINT' ORDER BY method_no"),
            (Rows{{"LEN", "PUBLIC", "1"}, {"KEY", "MAP", "1"}, {"MOVE", "PUBLIC", "0"}}));
  // VARRAY(10) gives an upper bound, a nested table has none. The element owner is filled for a
  // schema's type and empty for the built-in NUMBER.
  EXPECT_EQ(rowsOf(*scott_, "SELECT type_name, coll_type, upper_bound, elem_type_owner, elem_type_name, precision FROM all_coll_types ORDER BY type_name"),
            (Rows{{"NUMS", "VARYING ARRAY", "10", "", "NUMBER", "8"}, {"POINTS", "TABLE", "", "SCOTT", "POINT", ""}}));
  // A replaced type is described anew; a dropped one goes.
  ASSERT_TRUE(exec(*scott_, "CREATE OR REPLACE TYPE nums AS TABLE OF VARCHAR2(5)").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT coll_type, elem_type_name, length FROM all_coll_types WHERE type_name = 'NUMS'"),
            (Rows{{"TABLE", "VARCHAR2", "5"}}));
  ASSERT_TRUE(exec(*scott_, "DROP TYPE nums").ok());
  EXPECT_TRUE(rowsOf(*scott_, "SELECT type_name FROM all_types WHERE type_name = 'NUMS'").empty());
}

}  // namespace
