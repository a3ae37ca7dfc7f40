// A session made the way a host makes it (package STANDARD registered), and
// helpers to make program units from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "packages/qzpbu.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"

namespace unitsfx {

// Messages of a unit's last compile other than the closing summary (number 0)
// that every compile ends with.
inline std::size_t compileProblems(const qz::qzppu& unit) {
  std::size_t n = 0;
  for (const auto& m : unit.messages)
    if (m->number != 0) ++n;
  return n;
}

inline const qz::qzpbuattr kStandard{0, "STANDARD", 0, "SYS", qz::kQzpbuSpec, nullptr, nullptr};

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::qzpcxattrs a;
    a.mask[0] = qz::w1::kBuiltins;
    a.builtins = &kStandard;
    a.builtinCount = 1;
    cx.reset(qz::qzpcccreate(env, a));
    ASSERT_TRUE(cx);
  }
  void TearDown() override {
    cx.reset();
  }

  // A unit from text; fails the test when it cannot be made.
  qz::qzppu* make(std::string_view text, qz::qzpns* ns = nullptr) {
    qz::qzppuattrs a;
    std::string t(text);
    a.words(qz::pa::kSource | qz::pa::kSourceLength, ns ? std::uint32_t{qz::pb::kNamespace} : 0u);
    a.source.text = t.c_str();
    a.source.length = t.size();
    a.ns = ns;
    qz::qzppu* u = qz::qzppucreate(env, *cx, a);
    EXPECT_NE(u, nullptr) << text;
    return u;
  }
  std::string name(qz::qzppu* u) { return qz::qzppugname(env, *cx, *u).value_or("<none>"); }
  common::MsgCode top() const { return env.errors().last(); }

  common::Env env;
  qz::qzpcxhandle cx;
};

}  // namespace unitsfx
