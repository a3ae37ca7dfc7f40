// A private data directory per test, and small helpers over the statement interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/environment.h"
#include "db/secret.h"
#include "db/session.h"
#include "db/statement.h"

namespace dbtest {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvdbXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir_.string());
  }
  void TearDown() override {
    core::unsetEnv("HALVEC_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::unique_ptr<db::Session> logon(std::string_view connect, int mode = db::kLogonNormal) {
    std::unique_ptr<db::Session> s;
    db::Status st = db::Session::logon(connect, mode, s);
    EXPECT_TRUE(st.ok()) << connect << ": " << st.render();
    return s;
  }
  db::Status tryLogon(std::string_view connect, int mode = db::kLogonNormal) {
    std::unique_ptr<db::Session> s;
    return db::Session::logon(connect, mode, s);
  }
  // Grants a user what it needs to log on and create in its own schema.
  static void grantDeveloper(db::Session& admin, std::string_view user) {
    for (std::string_view priv : {"CREATE SESSION", "CREATE TABLE", "CREATE VIEW", "CREATE SEQUENCE",
                                  "CREATE PROCEDURE", "CREATE TRIGGER"}) {
      db::Status st = admin.grantSystemPrivilege(priv, user, false);
      EXPECT_TRUE(st.ok()) << priv << ": " << st.render();
    }
  }
  // The administrator of the default database, plus user SCOTT/tiger,
  // granted what a developer needs.
  std::unique_ptr<db::Session> adminWithScott() {
    auto admin = logon("/");
    if (admin) {
      db::Status st = admin->createUser("SCOTT", db::Secret("tiger"));
      EXPECT_TRUE(st.ok()) << st.render();
      grantDeveloper(*admin, "SCOTT");
    }
    return admin;
  }

  std::filesystem::path dir_;
};

using Rows = std::vector<std::vector<std::string>>;

// Runs a statement with positional binds; the rows as texts, or the error.
inline db::Status run(db::Session& s, std::string_view sql, Rows* rows = nullptr,
                      std::vector<db::Value> binds = {}) {
  db::Statement stmt;
  db::Status st = stmt.prepare(s, sql);
  for (std::size_t i = 0; st && i < binds.size(); ++i) st = stmt.bind(int(i) + 1, binds[i]);
  if (st) st = stmt.execute();
  if (st && stmt.isQuery()) {
    while ((st = stmt.fetch())) {
      if (!rows) continue;
      std::vector<std::string> row;
      for (int c = 1; c <= stmt.columnCount(); ++c) row.push_back(db::toText(stmt.value(c)));
      rows->push_back(std::move(row));
    }
    if (st.number == db::err::kNoDataFound) st = {};
  }
  return st;
}

inline Rows rowsOf(db::Session& s, std::string_view sql, std::vector<db::Value> binds = {}) {
  Rows rows;
  db::Status st = run(s, sql, &rows, std::move(binds));
  EXPECT_TRUE(st.ok()) << sql << ": " << st.render();
  return rows;
}

}  // namespace dbtest
