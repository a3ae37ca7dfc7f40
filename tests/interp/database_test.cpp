// The database road of the interpreter on a real database: both SELECT
// runners print the same bytes (the scale read on both) and read the
// session's host variables, rows fetched
// before an error are shown before it, CONNECT keeps no password, STORE
// asks before replacing a stored unit, and the stubs of another owner's
// object survive a DROP.
#include <unistd.h>

#include <filesystem>

#include "core/environment.h"
#include "foundation/qzpoc.h"
#include "interp_fixture.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

class DatabaseTest : public interpfx::InterpTest {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "interpdb-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    InterpTest::SetUp();
    ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
    take();
  }
  void TearDown() override {
    InterpTest::TearDown();
    core::unsetEnv("HALVEC_DATA_DIR");
    fs::remove_all(dir);
  }
  // The output of a query through one runner.
  std::string query(std::string_view text, bool callInterface) {
    if (callInterface) cx->mode |= kQzpcxCallInterface;
    else cx->mode &= ~kQzpcxCallInterface;
    const int rc = line(text);
    if (rc == kQziinFailed) qzpcxperrors(env, *cx, true);
    return take();
  }
  // Whether a namespace of the session still holds the unit.
  bool present(const qzppu* u) {
    for (std::size_t i = 0; i < cx->namespaces->count(); ++i)
      if (cx->namespaces->at(i)->units.contains(u)) return true;
    return false;
  }
  fs::path dir;
};

TEST_F(DatabaseTest, BothRunnersPrintTheSameTable) {
  ASSERT_EQ(line("CREATE TABLE n (a NUMBER(7,2), b NUMBER(3,3), c NUMBER(5), d NUMBER, e VARCHAR2(200), f DATE);"), 0);
  ASSERT_EQ(line("INSERT INTO n VALUES (12.34, .5, 42, 7, 'short', TO_DATE('2024-03-05', 'YYYY-MM-DD'));"), 0);
  ASSERT_EQ(line("INSERT INTO n VALUES (NULL, NULL, NULL, NULL, NULL, NULL);"), 0);
  ASSERT_EQ(line("COMMIT;"), 0);
  take();
  const std::string call = query("select * from n;", true);
  EXPECT_EQ(call, query("select * from n;", false));
  // The scale is read: 12.34 is not shown as 12.
  EXPECT_NE(call.find("    12.34  0.500 "), std::string::npos) << call;
  EXPECT_NE(call.find("2 rows."), std::string::npos) << call;
}

TEST_F(DatabaseTest, RowsBeforeAnErrorAreShownFirst) {
  ASSERT_EQ(line("CREATE TABLE m (n NUMBER(3));"), 0);
  ASSERT_EQ(line("BEGIN FOR i IN 1..5 LOOP INSERT INTO m VALUES (i); END LOOP; COMMIT; END;"), 0);
  take();
  for (bool call : {true, false}) {
    const std::string out = query("select 10 / (3 - n) q from m;", call);
    const std::size_t five = out.find("5\n"), ten = out.find("10\n"), err = out.find("ERROR");
    ASSERT_NE(err, std::string::npos) << out;
    EXPECT_LT(five, err) << out;
    EXPECT_LT(ten, err) << out;
    EXPECT_EQ(out.find("rows."), std::string::npos) << out;
  }
}

TEST_F(DatabaseTest, BothRunnersReadHostVariables) {
  ASSERT_EQ(line(".create number h"), 0);
  ASSERT_EQ(line(".create char c length 10"), 0);
  ASSERT_EQ(line(".create date d"), 0);
  ASSERT_EQ(line("BEGIN :h := 21.5; :c := 'ab'; END;"), 0);
  take();
  const char* text = "select :h * 2 w, :c || :c x, nvl(to_char(:d), 'none') y from dual where :h > 1;";
  const std::string call = query(text, true);
  EXPECT_EQ(call, query(text, false));
  EXPECT_NE(call.find("43 abab"), std::string::npos) << call;
  EXPECT_NE(call.find("none"), std::string::npos) << call;
  EXPECT_NE(call.find("1 row."), std::string::npos) << call;
  for (bool viaCall : {true, false}) {
    const std::string out = query("select :h v from dual where :nope is null;", viaCall);
    EXPECT_NE(out.find("host variable :NOPE"), std::string::npos) << out;
    EXPECT_EQ(out.find("row"), std::string::npos) << out;
  }
}

TEST_F(DatabaseTest, ConnectKeepsNoPassword) {
  ASSERT_EQ(line("CREATE USER marta IDENTIFIED BY \"pw.one\";"), 0);
  ASSERT_EQ(line("GRANT CREATE SESSION TO marta;"), 0);
  take();
  EXPECT_EQ(line(".connect database marta/pw.one"), 0);
  EXPECT_EQ(take(), "Connected to marta.\n");
  EXPECT_EQ(cx->connectString.value_or(""), "marta");
  EXPECT_EQ(in->input.find("pw.one"), std::string::npos);
  const std::string who = query("select user from dual;", true);
  EXPECT_EQ(who.substr(who.find('\n', who.find('\n') + 1) + 1, 5), "MARTA") << who;
  // A refused logon leaves the connection the session had, and its user.
  EXPECT_EQ(line(".connect database marta/wrong"), kQziinFailed);
  EXPECT_TRUE(qzpocisconnected(env, *cx, 0));
  EXPECT_EQ(cx->connectString.value_or(""), "marta");
  env.errors().clear();
  // The connect string may come without DATABASE, as on the command line.
  EXPECT_EQ(line(".connect marta/pw.one quiet"), 0);
  EXPECT_EQ(in->input.find("pw.one"), std::string::npos);
  env.errors().clear();
  EXPECT_EQ(line(".connect"), kQziinFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzikp", 3));
  env.errors().clear();
  EXPECT_EQ(line(".connect database / as sysdba"), 0);
  EXPECT_TRUE(cx->mode & kQzpcxPrivileged2);
  EXPECT_EQ(line(".disconnect"), 0);
  EXPECT_FALSE(qzpocisconnected(env, *cx, 0));
  EXPECT_EQ(line("CREATE TABLE z (a NUMBER);"), kQziinFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzcpl", 1));
  env.errors().clear();
}

TEST_F(DatabaseTest, StoreAsksBeforeReplacingAndRefusesUnknownOwners) {
  ASSERT_EQ(lines({"PROCEDURE hello IS", "BEGIN", "  NULL;", "END;"}), 0);
  take();
  int asked = 0, answer = 0;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view> args,
                        int& yes) -> common::MsgCode {
    ++asked;
    EXPECT_EQ(code, common::msgcode("qzcsr", 1));
    EXPECT_EQ(args.size(), 1u);
    if (!args.empty()) {
      EXPECT_EQ(args[0], "HELLO");
    }
    yes = answer;
    return 0;
  };
  EXPECT_EQ(line(".store procedure hello"), 0);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(line(".store procedure *"), 0);  // each unit's own name is checked
  EXPECT_EQ(asked, 1);
  answer = 1;
  EXPECT_EQ(line(".store procedure hello"), 0);
  EXPECT_EQ(asked, 2);
  take();
  EXPECT_EQ(line(".store procedure hello owner nosuch"), kQziinFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzcsr", 8));
  EXPECT_EQ(take(), "");
  env.errors().clear();
}

// A qualified name stores the units of the namespace it names; a plain
// name looks only in the current namespace, and a namespace that is not
// there is "no such unit", with nothing stored.
TEST_F(DatabaseTest, StoreTakesUnitsFromTheNamedNamespace) {
  ASSERT_EQ(line(".create namespace side"), 0);
  ASSERT_EQ(line(".set namespace side"), 0);
  ASSERT_EQ(lines({"PROCEDURE away IS", "BEGIN", "  NULL;", "END;"}), 0);
  ASSERT_EQ(line(".set namespace /"), 0);
  take();
  cx->confirmHook = [](common::Env&, qzpcx&, common::MsgCode, std::span<const std::string_view>, int& yes) {
    yes = 1;
    return common::MsgCode{0};
  };
  struct Case {
    const char* command;
    int rc;
    const char* printed;
  };
  const Case cases[] = {
      {".store procedure away", kQziinFailed, ""},
      {".store procedure nowhere/away", kQziinFailed, ""},
      {".store procedure side/away", 0, "Storing Procedure Body AWAY.\n"},
      {".store procedure /side/*", 0, "Storing Procedure Body AWAY.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line(c.command), c.rc) << c.command;
    if (c.rc) {
      EXPECT_EQ(env.errors().last(), kQzikpNoUnit) << c.command;
    }
    env.errors().clear();
    EXPECT_EQ(take(), c.printed) << c.command;
  }
  const std::string rows = query("select object_name from user_objects where object_name = 'AWAY';", true);
  EXPECT_NE(rows.find("1 row."), std::string::npos) << rows;
}

TEST_F(DatabaseTest, DropKeepsStubsOfAnotherOwner) {
  qzppuattrs a;
  a.words(pa::kSource | pa::kKind | pa::kNoClashes);
  a.noClashes = 1;
  a.kind = kQzppuProcedureBody;
  // Two stand-ins for P of two owners.
  a.source.text = "PROCEDURE p_mine IS BEGIN NULL; END;";
  qzppu* mine = qzppucreate(env, *cx, a);
  a.source.text = "PROCEDURE p_theirs IS BEGIN NULL; END;";
  qzppu* theirs = qzppucreate(env, *cx, a);
  ASSERT_TRUE(mine && theirs);
  mine->flags |= kQzppuStoredStub;
  theirs->flags |= kQzppuStoredStub;
  mine->remote = qzppuremote{"P", "SYSUSER", ""};
  theirs->remote = qzppuremote{"P", "MARTA", ""};
  std::string user;
  ASSERT_EQ(qzpocorauser(env, *cx, user), 0u);
  mine->remote->owner = user;
  ASSERT_TRUE(present(theirs));
  ASSERT_EQ(line("CREATE PROCEDURE p IS BEGIN NULL; END;"), 0);
  EXPECT_TRUE(present(theirs));
  ASSERT_EQ(line("DROP PROCEDURE p;"), 0);
  EXPECT_FALSE(present(mine));
  EXPECT_TRUE(present(theirs));
}

}  // namespace
