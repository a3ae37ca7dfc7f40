// A database made from fixture.sql in a private data directory, and an
// engine session with the built-in packages whose embedded SQL runs on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../packages/engine_fixture.h"
#include "core/environment.h"
#include "db/script.h"
#include "db/session.h"
#include "db/statement.h"
#include "dbobjects/qzddeicd.h"
#include "engine/db_link.h"
#include "engine/db_runners.h"

namespace dbobjfx {

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvdbobjXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir_.string());
    engine::installDatabaseRunners();
    builtin::installDatabasePackages();
    qz::qzdderegister();
    std::unique_ptr<db::Session> s;
    db::Status st = db::Session::logon("/", db::kLogonNormal, s);
    ASSERT_TRUE(st.ok()) << st.render();
    db_ = std::move(s);
    runScript("fixture.sql");
    engine_ = std::make_unique<builtin::testing::PackageEngine>();
    engine_->session.setSqlConnection(engine::dblink::connectionOver(db_));
    // The package's code in the engine session (specification and body).
    ASSERT_TRUE(engine_->builtins.findUnit("", "QNT_QZ")) << engine_->builtins.lastFailure();
  }
  void TearDown() override {
    if (engine_) engine_->session.setSqlConnection(nullptr);
    engine_.reset();
    if (db_) db_->logoff();
    db_.reset();
    core::unsetEnv("HALVEC_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs every statement of a script; failures are test failures (the
  // compile warnings of units stored invalid are expected).
  void runScript(const std::string& file) {
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    db::ScriptSplitter splitter;
    std::string line;
    auto drain = [&] {
      while (auto unit = splitter.next()) exec(*unit);
    };
    while (std::getline(in, line)) {
      splitter.addLine(line);
      drain();
    }
    if (auto rest = splitter.finish()) exec(*rest);
  }
  void exec(std::string_view sql) {
    db::Status st = db_->execute(sql);
    EXPECT_TRUE(st.ok() || st.number == 24344) << sql << ": " << st.render();
  }

  builtin::PackageSession& packages() { return *engine_->packages; }
  engine::vm::Session& vm() { return engine_->session; }

  std::filesystem::path dir_;
  std::shared_ptr<db::Session> db_;
  std::unique_ptr<builtin::testing::PackageEngine> engine_;
};

}  // namespace dbobjfx
