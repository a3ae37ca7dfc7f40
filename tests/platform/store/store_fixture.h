// A scratch directory with helpers to make, open and fill library stores.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/env.h"
#include "store/codes.h"
#include "store/store.h"

namespace storetest {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "strlb-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name = "lib.hvl") const { return (dir / name).string(); }

  // A new store file with a write session on it.
  std::unique_ptr<store::Session> fresh(const std::string& name = "lib.hvl") {
    auto st = store::Store::file(path(name));
    EXPECT_EQ(st->create(env), 0u);
    auto s = st->open(env, store::Access::Write);
    EXPECT_NE(s, nullptr);
    return s;
  }
  std::unique_ptr<store::Session> open(store::Access access, const std::string& name = "lib.hvl") {
    return store::Store::file(path(name))->open(env, access);
  }

  std::string bytesOf(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
  }

  // The newest error code, then the stack is emptied for the next step.
  common::MsgCode takeError() {
    common::MsgCode c = env.errors().last();
    env.errors().clear();
    return c;
  }

  fs::path dir;
  common::Env env;
};

}  // namespace storetest
