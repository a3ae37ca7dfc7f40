// A session made as a host makes it (engine, built-in packages), logged on
// to a fresh database in a private data directory.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../units/units_fixture.h"
#include "core/environment.h"
#include "db/script.h"
#include "db/session.h"
#include "dbobjects/qzpdb.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "foundation/qzpoc.h"
#include "packages/qzdio.h"

namespace dbobjfx {

// Gives each test its own database in a new temporary directory, with a session logged on to it.
// SetUp points HALVEC_DATA_DIR at the directory before the base class sets up and the logon runs,
// and TearDown undoes this in reverse. Tests reach the session through db() and node(), and run
// SQL with exec() or script().
class SessionTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the path must be a writable string.
    std::string t = (std::filesystem::temp_directory_path() / "dbobjses-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    // Must be read before the install call below, so that TearDown clears the engine only if none
    // was set before.
    installed = qz::qzpcxinstalledengine() == nullptr;
    qz::qzpcxhvsinstall();
    UnitTest::SetUp();
    ASSERT_EQ(qz::qzdioregister(env, *cx), 0u);
    ASSERT_EQ(qz::qzpoclogon(env, *cx, "/", 0, 0), 0u);
    ASSERT_NE(cx->databaseNode, nullptr);
  }
  void TearDown() override {
    UnitTest::TearDown();
    if (installed) qz::qzpcxsetengine(nullptr);
    core::unsetEnv("HALVEC_DATA_DIR");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(dir, ec);
  }

  db::Session& db() { return *cx->connection->main.service; }
  qz::qzpdb& node() { return *cx->databaseNode; }
  // A statement that must work (units stored with compile errors count).
  void exec(std::string_view sql) {
    db::Status st = db().execute(sql);
    EXPECT_TRUE(st.ok() || st.number == 24344) << sql << ": " << st.render();
  }
  void script(const std::string& file) {
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    db::ScriptSplitter splitter;
    std::string line;
    while (std::getline(in, line)) {
      splitter.addLine(line);
      while (auto unit = splitter.next()) exec(*unit);
    }
    if (auto rest = splitter.finish()) exec(*rest);
  }

  std::filesystem::path dir;
  bool installed = false;
};

}  // namespace dbobjfx
