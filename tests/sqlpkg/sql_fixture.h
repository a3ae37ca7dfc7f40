// The SQL packages in an engine session over a fresh database with user
// SCOTT: EXEC_SQL, STPROC and TOOL_SQL compiled from their sources with
// their native tables, the session's own connection SCOTT's, a SINK package
// whose LINE collects output, and the messages the packages push.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "engine/db_link.h"
#include "engine/db_runners.h"
#include "engine/vm.h"
#include "packages/builtin/blthandles.h"
#include "packages/qzdeq.h"
#include "packages/qzdsq.h"
#include "packages/qzdst.h"
#include "packages/qzdts.h"
#include "unit_map.h"

namespace sqlfx {

inline std::string source(const char* file) {
  std::ifstream in(std::string(QZ_PACKAGE_SOURCES) + "/" + file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SqlPackages : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }

  void SetUp() override {
    dbfx::ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    for (const char* grant : {"GRANT CREATE TABLE TO scott", "GRANT CREATE PROCEDURE TO scott"}) {
      std::unique_ptr<db::Session> admin;
      ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, admin).ok());
      ASSERT_TRUE(admin->execute(grant).ok()) << grant;
    }
    qz::qzdsqlink link;
    link.current = [this] { return connected ? s_ : nullptr; };
    link.push = [this](std::string_view m) { pushed.emplace_back(m); };
    state = std::make_unique<qz::qzdsqstate>(link, handles);
    session.setSqlConnection(engine::dblink::connectionOver(s_));
    session.setUserName("SCOTT");
    auto of = [this](engine::native::NativeCall&) { return state.get(); };
    session.registerNatives("EXEC_SQL", "", qz::qzdeqtable(of));
    session.registerNatives("STPROC", "", qz::qzdsttable(of));
    session.registerNatives("TOOL_SQL", "", qz::qzdtstable(of));
    session.addNative("SINK", "LINE", [this](std::span<engine::vm::Value> a, engine::vm::Value&) {
      lines.push_back(engine::vm::toText(a[0]));
      return 0;
    });
    load("PACKAGE SINK IS PROCEDURE LINE(S VARCHAR2); END;");
    for (const char* f : {"exec_sql.hvs", "exec_sql_body.hvs", "stproc.hvs", "stproc_body.hvs",
                          "tool_sql.hvs"}) {
      load(source(f));
    }
  }
  void TearDown() override {
    state.reset();
    handles.releaseAll();
    dbfx::ScottDatabase::TearDown();
  }

  void load(const std::string& text) { enginefx::loadUnit(session, units, text); }
  // Runs a block: 0 when it finished, else the number of its unhandled exception.
  int run(const std::string& block) {
    auto unit = enginefx::loadUnit(session, units, block);
    if (!unit) return -1;
    const engine::vm::Proto* main = session.entry(*unit, 1);
    if (!main) return -1;
    const engine::vm::RunResult r = session.run(main);
    return r.state == engine::vm::RunState::Finished ? 0 : (r.number ? r.number : -1);
  }

  bool connected = true;
  builtin::HandleTable handles;
  std::unique_ptr<qz::qzdsqstate> state;
  engine::vm::Session session;
  enginefx::UnitMap units;
  std::vector<std::string> lines;
  std::vector<std::string> pushed;
};

}  // namespace sqlfx
