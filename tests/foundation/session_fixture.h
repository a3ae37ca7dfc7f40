// Sessions made the way a host makes them, with package STANDARD, and a
// private database directory for connection tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/env.h"
#include "core/environment.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxhvs.h"
#include "packages/qzpbu.h"

namespace fixtures {

inline const qz::qzpbuattr kStandard{0, "STANDARD", 0, "SYS", qz::kQzpbuSpec, nullptr, nullptr};

// The creation descriptor of a first session: package STANDARD alone.
inline qz::qzpcxattrs standardAttrs() {
  qz::qzpcxattrs a;
  a.mask[0] = qz::w1::kBuiltins;
  a.builtins = &kStandard;
  a.builtinCount = 1;
  return a;
}

// Sets the mask words so that word 2 and word 3 are read.
inline void words(qz::qzpcxattrs& a, std::uint32_t m1, std::uint32_t m2, std::uint32_t m3) {
  a.mask = {m1 | qz::kQzpcxMore, m2 | qz::kQzpcxMore, m3};
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPath_ = core::getEnv("HALVEC_PATH");
    core::unsetEnv("HALVEC_PATH");
    qz::qzpcxhvsinstall();  // sessions are made with the engine, as the host makes them
  }
  void TearDown() override {
    if (oldPath_) core::setEnv("HALVEC_PATH", *oldPath_);
    qz::qzpcxsetfaulthook({});
    qz::qzpcxsetteardowntrace({});
  }
  qz::qzpcxhandle make() {
    auto a = standardAttrs();
    qz::qzpcx* cx = qz::qzpcccreate(env, a);
    EXPECT_NE(cx, nullptr);
    return qz::qzpcxhandle(cx);
  }
  // Everything shown on the session's message output.
  void capture(qz::qzpcx& cx) {
    cx.messageHook = [this](common::Env&, qz::qzpcx&, std::string_view t) {
      shown += t;
      return common::MsgCode{0};
    };
  }

  common::Env env;
  std::string shown;

 private:
  std::optional<std::string> oldPath_;
};

// A private data directory for the databases of one test.
class DbDir {
 public:
  DbDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qzcxXXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir_.string());
  }
  ~DbDir() {
    core::unsetEnv("HALVEC_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace fixtures
