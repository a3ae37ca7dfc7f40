// Tables of user types: object tables and columns of object and collection
// types in the dictionary, values made by constructors and read back as
// their constructor text, the checks on those values, and a type that
// tables use refusing DROP and REPLACE.
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

class ObjectTypes : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
    for (const char* sql : {"CREATE TYPE point AS OBJECT (x NUMBER, y NUMBER(5,2), tag VARCHAR2(3))",
                            "CREATE TYPE nums AS VARRAY(3) OF NUMBER(8)",
                            "CREATE TYPE pts AS TABLE OF point",
                            "CREATE TABLE places OF point",
                            "CREATE TABLE routes (id NUMBER(4), stops nums, origin scott.point, path pts)"}) {
      const Status st = run(*scott_, sql);
      ASSERT_TRUE(st.ok()) << sql << ": " << st.render();
    }
  }
  Status exec(std::string_view sql) { return run(*scott_, sql); }

  std::unique_ptr<Session> admin_, scott_;
};

TEST_F(ObjectTypes, TheDictionaryListsObjectTablesAndTypedColumns) {
  EXPECT_EQ(rowsOf(*scott_, "SELECT table_name, table_type_owner, table_type FROM all_all_tables "
                            "WHERE owner = 'SCOTT' ORDER BY table_name"),
            (Rows{{"PLACES", "SCOTT", "POINT"}, {"ROUTES", "", ""}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT table_name FROM all_object_tables WHERE owner = 'SCOTT'"), (Rows{{"PLACES"}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT table_name FROM user_tables"), (Rows{{"ROUTES"}}));
  // The object table's columns are the type's attributes.
  EXPECT_EQ(rowsOf(*scott_, "SELECT column_name, data_type, data_type_owner, data_length, data_precision, "
                            "data_scale FROM all_tab_columns WHERE table_name = 'PLACES' ORDER BY column_id"),
            (Rows{{"X", "NUMBER", "", "22", "", ""}, {"Y", "NUMBER", "", "22", "5", "2"},
                  {"TAG", "VARCHAR2", "", "3", "", ""}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT column_name, data_type, data_type_owner FROM all_tab_columns "
                            "WHERE table_name = 'ROUTES' ORDER BY column_id"),
            (Rows{{"ID", "NUMBER", ""}, {"STOPS", "NUMS", "SCOTT"}, {"ORIGIN", "POINT", "SCOTT"},
                  {"PATH", "PTS", "SCOTT"}}));
  // A column added later, and a dropped table leaves the object-table list.
  ASSERT_TRUE(exec("ALTER TABLE routes ADD (corner point)").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT data_type, data_type_owner FROM all_tab_columns WHERE column_name = 'CORNER'"),
            (Rows{{"POINT", "SCOTT"}}));
  ASSERT_TRUE(exec("DROP TABLE places").ok());
  EXPECT_TRUE(rowsOf(*scott_, "SELECT table_name FROM all_object_tables").empty());
}

TEST_F(ObjectTypes, ConstructedValuesReadBackAsTheirConstructor) {
  ASSERT_TRUE(exec("INSERT INTO routes VALUES (1, nums(1, 2, NULL), point(3, 4.125, 'a''b'), "
                   "pts(point(1, 2, NULL), scott.point(NULL, NULL, 'z')))").ok());
  ASSERT_TRUE(exec("INSERT INTO routes (id) VALUES (2)").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT id, stops, origin, path FROM routes ORDER BY id"),
            (Rows{{"1", "SCOTT.NUMS(1, 2, NULL)", "SCOTT.POINT(3, 4.13, 'a''b')",
                   "SCOTT.PTS(SCOTT.POINT(1, 2, NULL), SCOTT.POINT(NULL, NULL, 'z'))"},
                  {"2", "", "", ""}}));
  // An object table takes its rows by attribute or by the type's constructor.
  ASSERT_TRUE(exec("INSERT INTO places VALUES (1, 2, 'c')").ok());
  ASSERT_TRUE(exec("INSERT INTO places VALUES (point(5, 6.5, NULL))").ok());
  EXPECT_FALSE(exec("INSERT INTO places VALUES (nums(5, 6))").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT x, y, tag FROM places ORDER BY x"), (Rows{{"1", "2", "c"}, {"5", "6.5", ""}}));
  // A value compares with the same constructor.
  EXPECT_EQ(rowsOf(*scott_, "SELECT id FROM routes WHERE stops = nums(1, 2, NULL)"), (Rows{{"1"}}));
  ASSERT_TRUE(exec("UPDATE routes SET stops = nums(7) WHERE id = 2").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT stops FROM routes WHERE id = 2"), (Rows{{"SCOTT.NUMS(7)"}}));
}

TEST_F(ObjectTypes, WrongValuesAreRefusedWithTheirCodes) {
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"INSERT INTO routes (id, stops) VALUES (1, '1, 2')", 932},                 // text is no value of a type
      {"INSERT INTO routes (id, stops) VALUES (1, 5)", 932},                      // nor a number
      {"INSERT INTO routes (id, origin) VALUES (1, nums(1))", 932},               // another type
      {"INSERT INTO routes (id, path) VALUES (1, pts(nums(1)))", 932},            // element of another type
      {"INSERT INTO routes (id, origin) VALUES (1, point(1, 2))", 2315},          // too few attributes
      {"INSERT INTO routes (id, stops) VALUES (1, nums(1, 2, 3, 4))", 22909},     // beyond the VARRAY's limit
      {"INSERT INTO routes (id, stops) VALUES (1, nums('x'))", 1722},             // no number
      {"INSERT INTO routes (id, stops) VALUES (1, nums(123456789))", 1438},       // beyond NUMBER(8)
      {"INSERT INTO routes (id, origin) VALUES (1, point(1, 2, 'long'))", 12899}, // beyond VARCHAR2(3)
      {"CREATE TABLE bad OF nums", 902},                                          // no object type
      {"CREATE TABLE bad OF nothing", 902},
      {"CREATE TABLE bad (c scott.nothing)", 902},
      {"CREATE TABLE bad (c REF point)", 902},
  };
  for (const Case& c : cases) {
    const Status st = exec(c.sql);
    EXPECT_EQ(st.number, c.code) << c.sql << ": " << st.render();
  }
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT(*) FROM routes"), (Rows{{"0"}}));
  EXPECT_TRUE(rowsOf(*scott_, "SELECT object_name FROM user_objects WHERE object_name = 'BAD'").empty());
}

TEST_F(ObjectTypes, ATypeInUseIsNeitherDroppedNorReplaced) {
  // ROUTES holds NUMS, PLACES is OF POINT (and ROUTES has POINT columns).
  for (const char* sql : {"DROP TYPE nums", "CREATE OR REPLACE TYPE nums AS VARRAY(9) OF NUMBER",
                          "DROP TYPE point"}) {
    const Status st = exec(sql);
    EXPECT_EQ(st.number, 2303) << sql << ": " << st.render();
  }
  EXPECT_EQ(rowsOf(*scott_, "SELECT upper_bound FROM all_coll_types WHERE type_name = 'NUMS'"), (Rows{{"3"}}));
  ASSERT_TRUE(exec("DROP TABLE routes").ok());
  EXPECT_TRUE(exec("DROP TYPE nums").ok());
  EXPECT_EQ(exec("DROP TYPE point").number, 2303);  // still the type of PLACES
  ASSERT_TRUE(exec("DROP TABLE places").ok());
  EXPECT_TRUE(exec("DROP TYPE pts").ok());
  EXPECT_TRUE(exec("DROP TYPE point").ok());
}

TEST_F(ObjectTypes, AnotherUsersTypeNeedsTheRightToExecuteIt) {
  ASSERT_TRUE(admin_->execute("CREATE USER adam IDENTIFIED BY pw").ok());
  grantDeveloper(*admin_, "ADAM");
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  EXPECT_EQ(run(*adam, "CREATE TABLE mine (p scott.point)").number, err::kInsufficientPrivileges);
  EXPECT_EQ(run(*adam, "CREATE TABLE mine OF scott.point").number, err::kInsufficientPrivileges);
  ASSERT_TRUE(exec("GRANT EXECUTE ON point TO adam").ok());
  ASSERT_TRUE(run(*adam, "CREATE TABLE mine (p scott.point)").ok());
  ASSERT_TRUE(run(*adam, "INSERT INTO mine VALUES (scott.point(1, 2, 'x'))").ok());
  EXPECT_EQ(rowsOf(*adam, "SELECT p FROM mine"), (Rows{{"SCOTT.POINT(1, 2, 'x')"}}));
}

}  // namespace
