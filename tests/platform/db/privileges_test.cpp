// The privilege table: each object kind and operation, run as statement text
// by the owner, a grantee, a user granted nothing and a holder of the ANY
// privileges, with the error each gets; a refused statement changes nothing.
#include <filesystem>
#include <map>

#include "db/units.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;
namespace fs = std::filesystem;

namespace {

// Stored units compile clean; a stored function called from SQL answers its
// argument (the database checks who may call it before the runner runs).
class CleanCompiler : public UnitCompiler {
 public:
  // Neither argument is named or read, so the outcome of a case on a function, procedure, package,
  // type or trigger never turns on the compiler's view of the unit's body.
  UnitCompileResult compile(const UnitSource&, UnitCatalog&) override { return {}; }
};
// Holds no state, so the one instance that SetUpTestSuite installs can serve the setup and each
// case after it.
class ArgumentRunner : public RoutineRunner {
 public:
  // The session and the rest of the call are ignored: whether the caller may execute the function
  // has to be settled before this point, because nothing here would refuse it.
  Status call(Session&, const RoutineCall& c, Value& result) override {
    // Calling front() on an empty argument list would be undefined, so a call without arguments
    // gives NULL. SELECT ann.f(7) FROM dual arrives with one argument and gets 7 back.
    result = c.args.empty() ? Value{Null{}} : c.args.front();
    // A default Status stands for success, the 0 that the allowed execute cases expect.
    return {};
  }
};

// ANN owns the objects; GUS is granted every object privilege on them and
// the CREATE privileges but CREATE TRIGGER; PAT holds CREATE SESSION alone;
// ZED holds the ANY privileges and no CREATE privilege of its own schema.
constexpr const char* kUsers[][2] = {
    {"owner", "ann/ann_pw"}, {"granted", "gus/gus_pw"}, {"plain", "pat/pat_pw"}, {"any", "zed/zed_pw"}};

// Run in the "/" session before any other setup list. The order matters: each user is created
// before the grants to it, and ZED before the table in its schema. ZT is what the
// create_unreadable and replace_unreadable cases of ANN select from. A privilege added to one of
// these lists can turn an expected 1031 in kCases into a success.
constexpr const char* kAdminSetup[] = {
    "CREATE USER ann IDENTIFIED BY ann_pw",
    "GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE, "
    "CREATE TRIGGER TO ann",
    "CREATE USER gus IDENTIFIED BY gus_pw",
    "GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE TO gus",
    "CREATE USER pat IDENTIFIED BY pat_pw",
    "GRANT CREATE SESSION TO pat",
    "CREATE USER zed IDENTIFIED BY zed_pw",
    "GRANT CREATE SESSION, CREATE ANY TABLE, ALTER ANY TABLE, DROP ANY TABLE, SELECT ANY TABLE, "
    "INSERT ANY TABLE, UPDATE ANY TABLE, DELETE ANY TABLE, CREATE ANY VIEW, DROP ANY VIEW, "
    "CREATE ANY INDEX, CREATE ANY PROCEDURE, DROP ANY PROCEDURE, EXECUTE ANY PROCEDURE, "
    "CREATE ANY TRIGGER TO zed",
    "CREATE TABLE zed.zt(a NUMBER)",  // a table ANN may not read
};

// Run as ANN once kAdminSetup has given her the CREATE privileges. Tables come before the view,
// synonym and grants that name them. T holds ids 1 and 2, so the insert cases use 3 to stay clear
// of the primary key, and the update and delete cases have row 1 to work on. PAT appears in no
// grant here, which is why its reads of ANN's objects expect 1031.
constexpr const char* kOwnerSetup[] = {
    "CREATE TABLE t(id NUMBER PRIMARY KEY, v VARCHAR2(10))",
    "INSERT INTO t VALUES (1, 'one')",
    "INSERT INTO t VALUES (2, 'two')",
    "COMMIT",
    "CREATE TABLE d(a NUMBER)",  // read by no view, so it can be dropped
    "CREATE VIEW v AS SELECT id, v FROM t",
    "CREATE SEQUENCE s",
    "CREATE FUNCTION f(n NUMBER) RETURN NUMBER IS BEGIN RETURN n; END;",
    "CREATE SYNONYM syn FOR t",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON t TO gus",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON d TO gus",
    "GRANT SELECT ON v TO gus",
    "GRANT SELECT ON s TO gus",
    "GRANT EXECUTE ON f TO gus",
};

// Gives GUS a table of its own for the trigger case: creating a trigger on GT must fail with 1031
// for want of CREATE TRIGGER, although GUS owns the table.
constexpr const char* kGranteeSetup[] = {"CREATE TABLE gt(a NUMBER)"};

// Run by the administrator after ANN's list, when T exists. The synonym select cases read T
// through PT without naming its schema, so all four users can send the same text and differ only
// in their rights on T.
constexpr const char* kAdminAfter[] = {"CREATE PUBLIC SYNONYM pt FOR ann.t"};

// One row of the table, and one test. The three labels are joined into the test's name by
// caseName, so the combination of kind, op and who must be unique, and each may hold only letters,
// digits and underscores.
struct Case {
  // Serves only the test's name; the statement itself decides which object is touched.
  const char* kind;
  // More than a label: changesWhenAllowed reads it to decide whether a successful statement must
  // show in the snapshot.
  const char* op;
  // Must match a first entry in kUsers, which supplies the connect string; the test fails on a
  // name it can't find there.
  const char* who;  // owner, granted, plain, any
  const char* sql;
  // The expected Status number. 0 means the statement succeeds; any other value also demands that
  // the snapshot stay the same.
  int error;
};

// "other" is ANN's schema for everyone but ANN, and PAT's for ANN. An
// object another user may not read is refused with 1031, not hidden.
const Case kCases[] = {
    {"table", "create_own", "owner", "CREATE TABLE t2(a NUMBER)", 0},
    {"table", "create_own", "granted", "CREATE TABLE t2(a NUMBER)", 0},
    {"table", "create_own", "plain", "CREATE TABLE t2(a NUMBER)", 1031},
    {"table", "create_own", "any", "CREATE TABLE t2(a NUMBER)", 0},
    {"table", "create_as_select", "owner", "CREATE TABLE t2 AS SELECT * FROM ann.t", 0},
    {"table", "create_as_select", "granted", "CREATE TABLE t2 AS SELECT * FROM ann.t", 0},
    {"table", "create_as_select", "plain", "CREATE TABLE t2 AS SELECT * FROM dual", 1031},
    {"table", "create_as_select", "any", "CREATE TABLE t2 AS SELECT * FROM ann.t", 0},
    {"table", "create_other", "owner", "CREATE TABLE pat.t2(a NUMBER)", 1031},
    {"table", "create_other", "granted", "CREATE TABLE ann.t2(a NUMBER)", 1031},
    {"table", "create_other", "plain", "CREATE TABLE ann.t2(a NUMBER)", 1031},
    {"table", "create_other", "any", "CREATE TABLE ann.t2(a NUMBER)", 0},
    {"table", "create_index", "owner", "CREATE INDEX ti ON t(v)", 0},
    {"table", "create_index", "granted", "CREATE INDEX ann.ti ON ann.t(v)", 1031},
    {"table", "create_index", "plain", "CREATE INDEX ann.ti ON ann.t(v)", 1031},
    {"table", "create_index", "any", "CREATE INDEX ann.ti ON ann.t(v)", 0},
    {"table", "select", "owner", "SELECT * FROM ann.t", 0},
    {"table", "select", "granted", "SELECT * FROM ann.t", 0},
    {"table", "select", "plain", "SELECT * FROM ann.t", 1031},
    {"table", "select", "any", "SELECT * FROM ann.t", 0},
    {"table", "insert", "owner", "INSERT INTO ann.t VALUES (3, 'three')", 0},
    {"table", "insert", "granted", "INSERT INTO ann.t VALUES (3, 'three')", 0},
    {"table", "insert", "plain", "INSERT INTO ann.t VALUES (3, 'three')", 1031},
    {"table", "insert", "any", "INSERT INTO ann.t VALUES (3, 'three')", 0},
    {"table", "update", "owner", "UPDATE ann.t SET v = 'uno' WHERE id = 1", 0},
    {"table", "update", "granted", "UPDATE ann.t SET v = 'uno' WHERE id = 1", 0},
    {"table", "update", "plain", "UPDATE ann.t SET v = 'uno' WHERE id = 1", 1031},
    {"table", "update", "any", "UPDATE ann.t SET v = 'uno' WHERE id = 1", 0},
    {"table", "delete", "owner", "DELETE FROM ann.t WHERE id = 1", 0},
    {"table", "delete", "granted", "DELETE FROM ann.t WHERE id = 1", 0},
    {"table", "delete", "plain", "DELETE FROM ann.t WHERE id = 1", 1031},
    {"table", "delete", "any", "DELETE FROM ann.t WHERE id = 1", 0},
    {"table", "drop", "owner", "DROP TABLE ann.d", 0},
    {"table", "drop", "granted", "DROP TABLE ann.d", 1031},
    {"table", "drop", "plain", "DROP TABLE ann.d", 1031},
    {"table", "drop", "any", "DROP TABLE ann.d", 0},
    {"table", "alter", "owner", "ALTER TABLE ann.t ADD (c NUMBER)", 0},
    {"table", "alter", "granted", "ALTER TABLE ann.t ADD (c NUMBER)", 1031},
    {"table", "alter", "plain", "ALTER TABLE ann.t ADD (c NUMBER)", 1031},
    {"table", "alter", "any", "ALTER TABLE ann.t ADD (c NUMBER)", 0},

    {"view", "create_own", "owner", "CREATE VIEW v2 AS SELECT id FROM t", 0},
    {"view", "create_own", "granted", "CREATE VIEW v2 AS SELECT id FROM ann.t", 0},
    {"view", "create_own", "plain", "CREATE VIEW v2 AS SELECT * FROM dual", 1031},
    {"view", "create_own", "any", "CREATE VIEW v2 AS SELECT id FROM ann.t", 0},
    {"view", "create_other", "owner", "CREATE VIEW pat.v2 AS SELECT * FROM dual", 1031},
    {"view", "create_other", "granted", "CREATE VIEW ann.v2 AS SELECT id FROM ann.t", 1031},
    {"view", "create_other", "plain", "CREATE VIEW ann.v2 AS SELECT id FROM ann.t", 1031},
    {"view", "create_other", "any", "CREATE VIEW ann.v2 AS SELECT id FROM ann.t", 0},
    // The view's owner must read what the view reads, whoever creates it.
    {"view", "create_unreadable", "owner", "CREATE VIEW v2 AS SELECT * FROM zed.zt", 1031},
    {"view", "create_unreadable", "any", "CREATE VIEW pat.v2 AS SELECT id FROM ann.t", 1031},
    {"view", "replace", "owner", "CREATE OR REPLACE VIEW v AS SELECT id FROM t", 0},
    {"view", "replace", "granted", "CREATE OR REPLACE VIEW ann.v AS SELECT id FROM ann.t", 1031},
    {"view", "replace", "plain", "CREATE OR REPLACE VIEW ann.v AS SELECT id FROM ann.t", 1031},
    {"view", "replace", "any", "CREATE OR REPLACE VIEW ann.v AS SELECT id FROM ann.t", 0},
    {"view", "replace_unreadable", "owner", "CREATE OR REPLACE VIEW v AS SELECT * FROM zed.zt", 1031},
    {"view", "select", "owner", "SELECT * FROM ann.v", 0},
    {"view", "select", "granted", "SELECT * FROM ann.v", 0},
    {"view", "select", "plain", "SELECT * FROM ann.v", 1031},
    {"view", "select", "any", "SELECT * FROM ann.v", 0},
    {"view", "drop", "owner", "DROP VIEW ann.v", 0},
    {"view", "drop", "granted", "DROP VIEW ann.v", 1031},
    {"view", "drop", "plain", "DROP VIEW ann.v", 1031},
    {"view", "drop", "any", "DROP VIEW ann.v", 0},

    {"sequence", "create_own", "owner", "CREATE SEQUENCE s2", 0},
    {"sequence", "create_own", "granted", "CREATE SEQUENCE s2", 0},
    {"sequence", "create_own", "plain", "CREATE SEQUENCE s2", 1031},
    {"sequence", "create_own", "any", "CREATE SEQUENCE s2", 0},
    {"sequence", "create_other", "owner", "CREATE SEQUENCE pat.s2", 1031},
    {"sequence", "create_other", "granted", "CREATE SEQUENCE ann.s2", 1031},
    {"sequence", "create_other", "plain", "CREATE SEQUENCE ann.s2", 1031},
    {"sequence", "create_other", "any", "CREATE SEQUENCE ann.s2", 0},
    {"sequence", "select", "owner", "SELECT ann.s.NEXTVAL FROM dual", 0},
    {"sequence", "select", "granted", "SELECT ann.s.NEXTVAL FROM dual", 0},
    {"sequence", "select", "plain", "SELECT ann.s.NEXTVAL FROM dual", 1031},
    {"sequence", "select", "any", "SELECT ann.s.NEXTVAL FROM dual", 0},
    {"sequence", "drop", "owner", "DROP SEQUENCE ann.s", 0},
    {"sequence", "drop", "granted", "DROP SEQUENCE ann.s", 1031},
    {"sequence", "drop", "plain", "DROP SEQUENCE ann.s", 1031},
    {"sequence", "drop", "any", "DROP SEQUENCE ann.s", 0},

    {"function", "create_own", "owner", "CREATE FUNCTION f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 0},
    {"function", "create_own", "granted", "CREATE FUNCTION f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 0},
    {"function", "create_own", "plain", "CREATE FUNCTION f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 1031},
    {"function", "create_own", "any", "CREATE FUNCTION f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 0},
    {"procedure", "create_own", "granted", "CREATE PROCEDURE p2 IS BEGIN NULL; END;", 0},
    {"procedure", "create_own", "plain", "CREATE PROCEDURE p2 IS BEGIN NULL; END;", 1031},
    {"package", "create_own", "plain", "CREATE PACKAGE k2 IS END;", 1031},
    {"type", "create_own", "plain", "CREATE TYPE o2 AS OBJECT (x NUMBER)", 1031},
    {"function", "create_other", "owner", "CREATE FUNCTION pat.f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 1031},
    {"function", "create_other", "granted", "CREATE FUNCTION ann.f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 1031},
    {"function", "create_other", "plain", "CREATE FUNCTION ann.f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 1031},
    {"function", "create_other", "any", "CREATE FUNCTION ann.f2 RETURN NUMBER IS BEGIN RETURN 1; END;", 0},
    {"function", "replace", "owner", "CREATE OR REPLACE FUNCTION f(n NUMBER) RETURN NUMBER IS BEGIN RETURN n + 1; END;", 0},
    {"function", "replace", "granted", "CREATE OR REPLACE FUNCTION ann.f(n NUMBER) RETURN NUMBER IS BEGIN RETURN n + 1; END;", 1031},
    {"function", "replace", "plain", "CREATE OR REPLACE FUNCTION ann.f(n NUMBER) RETURN NUMBER IS BEGIN RETURN n + 1; END;", 1031},
    {"function", "replace", "any", "CREATE OR REPLACE FUNCTION ann.f(n NUMBER) RETURN NUMBER IS BEGIN RETURN n + 1; END;", 0},
    {"function", "execute", "owner", "SELECT ann.f(7) FROM dual", 0},
    {"function", "execute", "granted", "SELECT ann.f(7) FROM dual", 0},
    {"function", "execute", "plain", "SELECT ann.f(7) FROM dual", 1031},
    {"function", "execute", "any", "SELECT ann.f(7) FROM dual", 0},
    {"function", "compile", "owner", "ALTER FUNCTION ann.f COMPILE", 0},
    {"function", "compile", "granted", "ALTER FUNCTION ann.f COMPILE", 1031},
    {"function", "compile", "plain", "ALTER FUNCTION ann.f COMPILE", 1031},
    {"function", "compile", "any", "ALTER FUNCTION ann.f COMPILE", 0},
    {"function", "drop", "owner", "DROP FUNCTION ann.f", 0},
    {"function", "drop", "granted", "DROP FUNCTION ann.f", 1031},
    {"function", "drop", "plain", "DROP FUNCTION ann.f", 1031},
    {"function", "drop", "any", "DROP FUNCTION ann.f", 0},

    // CREATE TRIGGER covers one's own tables; another's table takes the ANY form.
    {"trigger", "create_own", "owner", "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN NULL; END;", 0},
    {"trigger", "create_own", "granted", "CREATE TRIGGER tr BEFORE INSERT ON gt FOR EACH ROW BEGIN NULL; END;", 1031},
    {"trigger", "create_own", "plain", "CREATE TRIGGER tr BEFORE INSERT ON ann.t FOR EACH ROW BEGIN NULL; END;", 1031},
    {"trigger", "create_other", "any", "CREATE TRIGGER ann.tr BEFORE INSERT ON ann.t FOR EACH ROW BEGIN NULL; END;", 0},

    // The catalog has no CREATE SYNONYM: a private synonym of one's own needs none.
    {"synonym", "create_own", "owner", "CREATE SYNONYM syn2 FOR ann.t", 0},
    {"synonym", "create_own", "plain", "CREATE SYNONYM syn2 FOR ann.t", 0},
    {"synonym", "create_other", "owner", "CREATE SYNONYM pat.syn2 FOR ann.t", 1031},
    {"synonym", "create_other", "granted", "CREATE SYNONYM ann.syn2 FOR ann.t", 1031},
    {"synonym", "create_other", "plain", "CREATE SYNONYM ann.syn2 FOR ann.t", 1031},
    {"synonym", "create_other", "any", "CREATE SYNONYM ann.syn2 FOR ann.t", 0},
    // A synonym reads with the rights on what it names.
    {"synonym", "select_own", "owner", "SELECT * FROM syn", 0},
    {"synonym", "select", "owner", "SELECT * FROM pt", 0},
    {"synonym", "select", "granted", "SELECT * FROM pt", 0},
    {"synonym", "select", "plain", "SELECT * FROM pt", 1031},
    {"synonym", "select", "any", "SELECT * FROM pt", 0},
    {"synonym", "drop", "owner", "DROP SYNONYM ann.syn", 0},
    {"synonym", "drop", "granted", "DROP SYNONYM ann.syn", 1031},
    {"synonym", "drop", "plain", "DROP SYNONYM ann.syn", 1031},
    {"synonym", "drop", "any", "DROP SYNONYM ann.syn", 0},
};

// Operations that leave their mark when they succeed.
bool changesWhenAllowed(std::string_view op) {
  // The prefix test covers both "select" and "select_own", while the other two must match exactly.
  // So "select_own" gives false and "drop" or "create_own" gives true. A new operation that leaves
  // no trace in snapshot() has to be excluded here, or its allowed cases fail for having changed
  // nothing.
  return !op.starts_with("select") && op != "execute" && op != "compile";
}

// What the administrator sees of the four schemas: objects with status,
// the owner's rows, columns, sequence, view and function text.
Rows snapshot(Session& admin) {
  // The results of several queries are laid end to end in one list, so two snapshots can be
  // compared with a single ==. That comparison is sensitive to order, which is why the queries
  // that can return several rows of the same kind are mostly sorted.
  Rows all;
  for (const char* sql : {
           "SELECT owner, object_name, object_type, status FROM all_objects "
           "WHERE owner IN ('ANN', 'GUS', 'PAT', 'ZED') ORDER BY 1, 2, 3",
           "SELECT id, v FROM ann.t ORDER BY id",
           "SELECT column_name FROM all_tab_columns WHERE owner = 'ANN' AND table_name = 'T' "
           "ORDER BY column_id",
           "SELECT last_number FROM all_sequences WHERE sequence_owner = 'ANN'",
           "SELECT view_name, text FROM all_views WHERE owner = 'ANN' ORDER BY 1",
           "SELECT name, text FROM all_source WHERE owner = 'ANN' ORDER BY name, line",
           "SELECT owner, synonym_name FROM all_synonyms WHERE owner <> 'PUBLIC' ORDER BY 1, 2"}) {
    Rows part = rowsOf(admin, sql);
    // The query text goes in as a row of its own ahead of its results. It marks where each result
    // starts even when that result is empty, so a row that left one query and turned up in the
    // next can't make two different states compare equal, and a printed mismatch shows which query
    // it belongs to.
    all.push_back({sql});
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Stops at the first statement that fails, since later ones build on earlier ones. The fatal
// assertion returns from this helper only, not from its caller, and it needs the helper to return
// void. Taking a span lets setup lists of different lengths share it.
void runAll(Session& s, std::span<const char* const> statements) {
  for (const char* sql : statements) {
    const Status st = run(s, sql);
    ASSERT_TRUE(st.ok()) << sql << ": " << st.render();
  }
}

// Fixture for the table-driven test. The users and objects are built once for the suite, in a
// template directory, and SetUp copies that directory for each case. A case may therefore drop or
// alter what it likes without the next one noticing, and the cases can run in any order.
class PrivilegeTable : public DbTest, public ::testing::WithParamInterface<Case> {
 public:
  // One data directory holds the users and objects; each case runs on its
  // own copy of it.
  static void SetUpTestSuite() {
    // Both hooks go in before the setup lists run, because kOwnerSetup creates the function F.
    // They stay in place for the cases, which create, replace and call units too, until
    // TearDownTestSuite.
    installUnitCompiler(std::make_shared<CleanCompiler>());
    installRoutineRunner(std::make_shared<ArgumentRunner>());
    std::string tmpl = (fs::temp_directory_path() / "hvprivXXXXXX").string();
    // mkdtemp replaces the six trailing X characters in place, so it needs a writable buffer
    // holding the full path; the string has the final directory name once the call succeeds.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    world_ = tmpl;
    // Set before the first logon, so that the sessions below work on the template directory.
    core::setEnv("HALVEC_DATA_DIR", world_.string());
    // Records a failure with its connect string and still returns the pointer. The ASSERT_TRUE
    // after each call is what stops the setup when there is no session.
    auto logonOk = [](std::string_view connect) {
      std::unique_ptr<Session> s;
      const Status st = Session::logon(connect, kLogonNormal, s);
      EXPECT_TRUE(st.ok()) << connect << ": " << st.render();
      return s;
    };
    {
      // The three sessions live only in this block, so they are gone before the variable is unset
      // and before any case copies the directory.
      auto admin = logonOk("/");
      ASSERT_TRUE(admin);
      runAll(*admin, kAdminSetup);
      // ANN can log on only now, because her user and her CREATE SESSION grant come from
      // kAdminSetup. The same holds for GUS below.
      auto ann = logonOk("ann/ann_pw");
      ASSERT_TRUE(ann);
      runAll(*ann, kOwnerSetup);
      auto gus = logonOk("gus/gus_pw");
      ASSERT_TRUE(gus);
      runAll(*gus, kGranteeSetup);
      // The administrator's session is used a second time here because this list refers to ANN's
      // table, which did not exist during kAdminSetup.
      runAll(*admin, kAdminAfter);
      // Logging off explicitly lets a failure to close a session be seen, which a destructor could
      // not report. The directory should have no open session when the cases start copying it.
      for (auto* s : {admin.get(), ann.get(), gus.get()}) ASSERT_TRUE(s->logoff().ok());
    }
    // The setting is for building the template only; left in place, it would still name the shared
    // directory when the cases begin.
    core::unsetEnv("HALVEC_DATA_DIR");
  }
  static void TearDownTestSuite() {
    installUnitCompiler(nullptr);
    installRoutineRunner(nullptr);
    std::error_code ec;
    fs::remove_all(world_, ec);
  }

 protected:
  // The base class goes first because the copy is made into dir_, which this class doesn't set
  // itself. Files already there under the same names are overwritten by those of the template. The
  // copy has to be finished before the case opens its first session.
  void SetUp() override {
    DbTest::SetUp();
    fs::copy(world_, dir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // Static because SetUpTestSuite fills it before any fixture object exists. The cases only read
  // from it; a write to the directory would leak into the cases that follow.
  static fs::path world_;
};

fs::path PrivilegeTable::world_;

// Runs one row of kCases. The acting user sends the statement, while a separate administrator
// session takes a snapshot before and after, so what is seen doesn't depend on the rights of the
// user under test. The error number and the effect are checked independently.
TEST_P(PrivilegeTable, ErrorAndEffect) {
  const Case& c = GetParam();
  std::string connect;
  // Compared as string_view because == on two const char pointers would compare addresses, not
  // text.
  for (const auto& u : kUsers)
    if (std::string_view(u[0]) == c.who) connect = u[1];
  // A misspelled user in the table leaves the string empty and is reported here, before any logon
  // is tried.
  ASSERT_FALSE(connect.empty()) << c.who;
  auto admin = logon("/");
  auto actor = logon(connect);
  ASSERT_TRUE(admin && actor);
  // Taken after both logons and just before the statement, so that the statement and its commit
  // are all that lies between the two snapshots.
  const Rows before = snapshot(*admin);
  const Status st = run(*actor, c.sql);
  // An EXPECT, not an ASSERT: with a wrong error number the test still goes on to show whether the
  // statement changed anything.
  EXPECT_EQ(st.number, c.error) << c.sql << ": " << st.render();
  // The second snapshot is read through another session, which would not see the actor's
  // uncommitted rows. Without the commit, the allowed INSERT, UPDATE and DELETE cases would look
  // as if they had done nothing. It is done after a refusal too, so that a partial change would
  // come to light.
  ASSERT_TRUE(actor->commit().ok());
  const Rows after = snapshot(*admin);
  // The branch follows the expected error, not the one received. Allowed select, execute and
  // compile cases fall through both branches and are judged by their error number alone.
  if (c.error != 0) {
    EXPECT_EQ(after, before) << c.sql << " was refused but changed something";
  } else if (changesWhenAllowed(c.op)) {
    EXPECT_NE(after, before) << c.sql << " succeeded and changed nothing";
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. The first row of the table becomes table_create_own_owner, which can be used in a test
// filter to run that one case.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.kind) + "_" + info.param.op + "_" + info.param.who;
}

INSTANTIATE_TEST_SUITE_P(Rows, PrivilegeTable, ::testing::ValuesIn(kCases), caseName);

// Logon needs CREATE SESSION; the first user and "/" need no grant.
class LogonPrivilege : public DbTest {};

// Follows one user through grant and revoke. The password for CAROL is right in each check of the
// privilege, so the result turns on CREATE SESSION alone, whether it is held directly or through
// PUBLIC.
TEST_F(LogonPrivilege, CreateSessionIsNeededAndRevocable) {
  auto admin = logon("/");
  ASSERT_TRUE(admin);
  ASSERT_TRUE(run(*admin, "CREATE USER carol IDENTIFIED BY cpw").ok());
  Status st = tryLogon("carol/cpw");
  EXPECT_EQ(st.number, err::kNoCreateSession);
  // The name was typed in lower case in both CREATE USER and the connect string; the message shows
  // it in upper case, as it is stored.
  EXPECT_EQ(st.render(), "ERROR 1045: user CAROL lacks CREATE SESSION privilege; logon denied");
  // A wrong password still gets the same answer as an unknown user.
  EXPECT_EQ(tryLogon("carol/wrong").number, err::kLogonDenied);

  ASSERT_TRUE(run(*admin, "GRANT CREATE SESSION TO carol").ok());
  auto carol = logon("carol/cpw");
  ASSERT_TRUE(carol);
  // companion() obtains a further session from one that is already logged on. It works here while
  // the grant stands, which gives the refusal after the REVOKE something to be measured against.
  std::unique_ptr<Session> companion;
  EXPECT_TRUE(carol->companion(companion).ok());

  ASSERT_TRUE(run(*admin, "REVOKE CREATE SESSION FROM carol").ok());
  EXPECT_EQ(tryLogon("carol/cpw").number, err::kNoCreateSession);
  // CAROL's first session is still open, yet it can't produce another one: the privilege is
  // checked at each call, not remembered from the original logon.
  EXPECT_EQ(carol->companion(companion).number, err::kNoCreateSession);

  // Granted to PUBLIC, it lets every user on.
  ASSERT_TRUE(run(*admin, "GRANT CREATE SESSION TO PUBLIC").ok());
  EXPECT_TRUE(tryLogon("carol/cpw").ok());
  ASSERT_TRUE(run(*admin, "REVOKE CREATE SESSION FROM PUBLIC").ok());

  // The directory's owner keeps its logon whatever it revokes from itself.
  ASSERT_TRUE(run(*admin, "REVOKE CREATE SESSION FROM \"" + admin->user() + "\"").ok());
  // Shows that the REVOKE really took effect, so the successful logon on the next line can't be
  // explained by a grant that was still there.
  EXPECT_FALSE(admin->hasSystemPrivilege("CREATE SESSION"));
  EXPECT_TRUE(tryLogon("/").ok());
}

// REVOKE takes back what the grantee passed on under GRANT OPTION, down the
// chain; the owner may revoke any grant on its objects, and a user who
// neither owns the object nor made the grant may not (1927).
class RevokeChain : public DbTest {};

// Builds a chain of grants from ACCT to CLERK to READER to OTHER and cuts it at two places, first
// at the top and then in the middle, checking each time who can still read the table.
TEST_F(RevokeChain, GrantsPassedOnGoWithTheRevokedOne) {
  auto admin = logon("/");
  ASSERT_TRUE(admin);
  for (const char* sql : {"CREATE USER acct IDENTIFIED BY a_pw", "GRANT CREATE SESSION, CREATE TABLE TO acct",
                          "CREATE USER clerk IDENTIFIED BY c_pw", "CREATE USER reader IDENTIFIED BY r_pw",
                          "CREATE USER other IDENTIFIED BY o_pw",
                          "GRANT CREATE SESSION TO clerk, reader, other"})
    ASSERT_TRUE(run(*admin, sql).ok()) << sql;
  auto acct = logon("acct/a_pw");
  auto clerk = logon("clerk/c_pw");
  auto reader = logon("reader/r_pw");
  auto other = logon("other/o_pw");
  ASSERT_TRUE(acct && clerk && reader && other);
  // The table stays empty on purpose of the test: a permitted SELECT returns no rows but still
  // succeeds, so only the error number matters.
  ASSERT_TRUE(run(*acct, "CREATE TABLE secret(v VARCHAR2(10))").ok());
  // Each step relies on the grant option given by the one before, so the order is fixed. OTHER
  // gets no grant option and ends the chain. The lambda is called again after the first revoke to
  // rebuild what that revoke removed.
  const auto grants = [&] {
    ASSERT_TRUE(run(*acct, "GRANT SELECT ON secret TO clerk WITH GRANT OPTION").ok());
    ASSERT_TRUE(run(*clerk, "GRANT SELECT ON acct.secret TO reader WITH GRANT OPTION").ok());
    ASSERT_TRUE(run(*reader, "GRANT SELECT ON acct.secret TO other").ok());
  };
  // Returns the bare error number: 0 when the user may read the table, 1031 when not.
  const auto reads = [&](db::Session& s) { return run(s, "SELECT v FROM acct.secret").number; };

  grants();
  // Only the grantor or the owner revokes.
  EXPECT_EQ(run(*other, "REVOKE SELECT ON acct.secret FROM reader").number, 1927);
  ASSERT_TRUE(run(*acct, "REVOKE SELECT ON secret FROM clerk").ok());
  // Only CLERK was named in the REVOKE. READER held its grant from CLERK and OTHER from READER, so
  // all three lose access.
  for (db::Session* s : {clerk.get(), reader.get(), other.get()}) EXPECT_EQ(reads(*s), 1031) << s->user();

  // The owner revokes a grant another user made; the rest of its chain goes.
  grants();
  ASSERT_TRUE(run(*acct, "REVOKE SELECT ON secret FROM reader").ok());
  // CLERK's grant came straight from ACCT and lies above the cut, so it must survive. READER is
  // the one named and OTHER depended on READER, so both are refused.
  EXPECT_EQ(reads(*clerk), 0);
  EXPECT_EQ(reads(*reader), 1031);
  EXPECT_EQ(reads(*other), 1031);
}

}  // namespace
