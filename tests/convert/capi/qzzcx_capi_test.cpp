// The batch conversion through the C interface, as a host calls it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qz.h"

namespace {

namespace fs = std::filesystem;

// Runs whole library conversions through the C calls and checks the return code, the log path
// handed back and the log's bytes. Each test has its own environment, session and scratch
// directory, made in SetUp and taken down in TearDown. The fixture path is relative, so the tests
// must start two levels below the directory that holds fixtures.
const fs::path kFixtures = fs::path("../../fixtures/convert");

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConvertApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("qzzcx-capi-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    env = qzenvcreate();
    session = qzpbuhalveccxinit(env, nullptr, nullptr);
    ASSERT_NE(session, nullptr) << qzenverror(env);
    ASSERT_EQ(qzsessionpackages(session), 0u);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so the session may be null; it goes
    // before the environment it was made from.
    if (session) qzsessiondestroy(session);
    qzenvdestroy(env);
    fs::remove_all(dir);
  }
  fs::path dir;
  qzenv* env = nullptr;
  qzsession* session = nullptr;
};

TEST_F(ConvertApi, ConvertsSavesAndLogs) {
  const std::string library = (kFixtures / "old.hvl").string();
  const std::string log = (dir / "conv.hvg").string(), saved = (dir / "new.hvl").string();
  qzconversion how{library.c_str(), log.c_str(), 0, 0, saved.c_str()};
  char path[512];
  ASSERT_EQ(qzzcxbatchconvert(env, session, &how, path, sizeof path), 2) << qzenverror(env);
  EXPECT_EQ(std::string(path), log);
  EXPECT_EQ(slurp(log), slurp(kFixtures / "old.hvg"));
  // The saved library holds no version-1 unit any more: a report of it
  // finds nothing.
  const std::string again = (dir / "again.hvg").string();
  qzconversion report{saved.c_str(), again.c_str(), 0, 1, nullptr};
  ASSERT_EQ(qzzcxbatchconvert(env, session, &report, path, sizeof path), 0) << qzenverror(env);
  EXPECT_EQ(slurp(again).find("Skipped"), std::string::npos) << slurp(again);
}

TEST_F(ConvertApi, FailuresSayWhy) {
  const std::string missing = (dir / "none.hvl").string();
  qzconversion how{missing.c_str(), nullptr, 0, 0, nullptr};
  char path[8];
  EXPECT_EQ(qzzcxbatchconvert(env, session, &how, path, sizeof path), 4);
  EXPECT_NE(std::string(qzenverror(env)).find("none.hvl"), std::string::npos) << "[" << qzenverror(env) << "]";
  // A null description gives the same 4 as a library that is not there.
  EXPECT_EQ(qzzcxbatchconvert(env, session, nullptr, path, sizeof path), 4);
}

}  // namespace
