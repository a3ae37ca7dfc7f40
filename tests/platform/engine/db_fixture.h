// A fresh embedded database in a temporary data directory with user SCOTT
// logged on, for tests of the engine as the database's compiler and runner:
// statements through SCOTT's session, their rows as text, and the hooks
// uninstalled afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/units.h"

namespace dbfx {

using Rows = std::vector<std::vector<std::string>>;

class ScottDatabase : public ::testing::Test {
 protected:
  // Installs the hooks under test (before anyone logs on).
  virtual void install() = 0;

  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvdbXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir_.string());
    install();
    std::unique_ptr<db::Session> admin;
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, admin).ok());
    ASSERT_TRUE(admin->execute("CREATE USER scott IDENTIFIED BY tiger").ok());
    ASSERT_TRUE(admin->execute("GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE, CREATE TRIGGER TO scott").ok());
    std::unique_ptr<db::Session> s;
    ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, s).ok());
    s_ = std::move(s);
  }
  void TearDown() override {
    s_.reset();
    db::installUnitCompiler(nullptr);
    db::installTriggerRunner(nullptr);
    db::installRoutineRunner(nullptr);
    db::installBlockRunner(nullptr);
    core::unsetEnv("HALVEC_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Runs one statement. With `info` the statement's information status
  // (a unit stored with errors) goes there; without, it is the result when
  // the statement itself succeeded.
  db::Status exec(std::string_view sql, db::Status* info = nullptr) {
    db::Statement st;
    db::Status s = st.prepare(*s_, sql);
    if (s) s = st.execute();
    if (info) {
      *info = st.info();
    } else if (s && !st.info().ok()) {
      return st.info();
    }
    return s;
  }
  Rows rows(std::string_view sql) {
    db::Statement st;
    Rows out;
    db::Status s = st.prepare(*s_, sql);
    if (s) s = st.execute();
    while (s && (s = st.fetch())) {
      out.emplace_back();
      for (int c = 1; c <= st.columnCount(); ++c) out.back().push_back(db::toText(st.value(c)));
    }
    EXPECT_EQ(s.number, db::err::kNoDataFound) << sql << ": " << s.render();
    return out;
  }

  std::filesystem::path dir_;
  std::shared_ptr<db::Session> s_;
};

}  // namespace dbfx
