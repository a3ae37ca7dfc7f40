// Java sources compiled by the JDK's javac: the classes stored as JAVA CLASS
// objects of the owner and replaced with the source, diagnostics in
// USER_ERRORS with line and column, and sources kept INVALID with 29549
// when there is no JDK.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/session.h"
#include "db/statement.h"
#include "db_fixture.h"
#include "platform/db/src/java_compile.h"
#include "platform/db/src/java_store.h"

using namespace db;
using namespace dbtest;

namespace {

class JavaSources : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
  }
  void TearDown() override {
    db::detail::useJavacPath(std::nullopt);
    scott_.reset();
    admin_.reset();
    DbTest::TearDown();
  }
  Rows objects() {
    return rowsOf(*scott_, "SELECT object_name, object_type, status FROM user_objects "
                           "WHERE object_type LIKE 'JAVA%' ORDER BY 1, 2");
  }
  Rows errors(std::string_view name) {
    return rowsOf(*scott_, "SELECT line, position, text FROM user_errors WHERE name = '" + std::string(name) +
                               "' ORDER BY sequence");
  }
  std::unique_ptr<Session> admin_, scott_;
};

TEST_F(JavaSources, CompiledClassesAreStoredAndFollowTheSource) {
  ASSERT_FALSE(db::detail::javacPath().empty()) << "the JDK's javac is needed (scripts/setup.sh installs it)";
  ASSERT_TRUE(run(*scott_, "CREATE JAVA SOURCE NAMED \"Greeter\" AS\n"
                           "package demo;\npublic class Greeter {\n  public static String hi() { return \"hi\"; }\n"
                           "  static class Inner {}\n}\n").ok());
  EXPECT_EQ(objects(), (Rows{{"Greeter", "JAVA SOURCE", "VALID"},
                             {"demo/Greeter", "JAVA CLASS", "VALID"},
                             {"demo/Greeter$Inner", "JAVA CLASS", "VALID"}}));
  EXPECT_TRUE(errors("Greeter").empty());
  // The replaced source's classes go; the new ones come.
  ASSERT_TRUE(run(*scott_, "CREATE OR REPLACE JAVA SOURCE NAMED \"Greeter\" AS\n"
                           "public class Greeter { interface Callback {} }\n").ok());
  EXPECT_EQ(objects(), (Rows{{"Greeter", "JAVA CLASS", "VALID"},
                             {"Greeter", "JAVA SOURCE", "VALID"},
                             {"Greeter$Callback", "JAVA CLASS", "VALID"}}));
  ASSERT_TRUE(run(*scott_, "DROP JAVA SOURCE \"Greeter\"").ok());
  EXPECT_TRUE(objects().empty());
}

TEST_F(JavaSources, DiagnosticsGoToTheErrorsAndNothingIsStored) {
  ASSERT_FALSE(db::detail::javacPath().empty());
  Status info;
  Statement stmt;
  ASSERT_TRUE(stmt.prepare(*scott_, "CREATE JAVA SOURCE NAMED \"Broken\" AS\npublic class Broken {\n"
                                    "  int f() { return \"x\"; }\n}\n").ok());
  ASSERT_TRUE(stmt.execute().ok());
  EXPECT_EQ(stmt.info().number, 24344);  // stored, with compilation errors
  EXPECT_EQ(objects(), (Rows{{"Broken", "JAVA SOURCE", "INVALID"}}));
  const Rows e = errors("Broken");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0][0], "2");
  EXPECT_EQ(e[0][1], "20");  // under the string
  EXPECT_NE(e[0][2].find("incompatible types"), std::string::npos) << e[0][2];

  // A name that cannot be a file name is never one.
  ASSERT_TRUE(run(*scott_, "CREATE JAVA SOURCE NAMED \"x/../a b\" AS\nclass x {}\n").ok());
  ASSERT_EQ(errors("x/../a b").size(), 1u);
  EXPECT_NE(errors("x/../a b")[0][2].find("not end in a Java class name"), std::string::npos);
}

TEST_F(JavaSources, WithoutAJdkSourcesStayInvalid) {
  db::detail::useJavacPath("");
  ASSERT_TRUE(run(*scott_, "CREATE JAVA SOURCE NAMED \"Hi\" AS\npublic class Hi {}\n").ok());
  EXPECT_EQ(objects(), (Rows{{"Hi", "JAVA SOURCE", "INVALID"}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT text FROM user_errors WHERE name = 'Hi'"),
            (Rows{{"Java is not available in this database"}}));
}

// javac runs before the catalog's write lock is taken: while it runs,
// another session changes the catalog and reads the change. The javac here
// waits for the test's word before it compiles, so with the lock held the
// other session's DDL would time out.
TEST_F(JavaSources, OtherSessionsChangeTheCatalogWhileJavacRuns) {
  const std::string real = db::detail::javacPath();
  ASSERT_FALSE(real.empty());
  const std::filesystem::path gate = dir_ / "gate";
  std::filesystem::create_directory(gate);
  const std::string script = (gate / "javac").string();
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n/usr/bin/touch '" << (gate / "started").string() << "'\ni=0\n"
        << "while [ ! -e '" << (gate / "go").string() << "' ] && [ $i -lt 600 ]; do /bin/sleep 0.05; i=$((i+1)); done\n"
        << "exec '" << real << "' \"$@\"\n";
  }
  ::chmod(script.c_str(), 0700);
  db::detail::useJavacPath(script);
  Status compiled;
  std::thread compiling([&] { compiled = run(*scott_, "CREATE JAVA SOURCE NAMED \"Slow\" AS\npublic class Slow {}\n"); });
  for (int i = 0; i < 600 && !std::filesystem::exists(gate / "started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(gate / "started"));
  admin_->setLockTimeout(1000);
  EXPECT_TRUE(run(*admin_, "CREATE TABLE scott.meanwhile (n NUMBER)").ok());
  EXPECT_EQ(rowsOf(*admin_, "SELECT object_name FROM all_objects WHERE owner = 'SCOTT' AND object_name = 'MEANWHILE'"),
            (Rows{{"MEANWHILE"}}));
  std::ofstream(gate / "go").put('\n');
  compiling.join();
  EXPECT_TRUE(compiled.ok()) << compiled.text;
  EXPECT_EQ(objects(), (Rows{{"Slow", "JAVA CLASS", "VALID"}, {"Slow", "JAVA SOURCE", "VALID"}}));
}

}  // namespace
