// A session made as the terminal host makes it (engine, built-in packages),
// its interpreter, and what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../units/units_fixture.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "interp/qziin.h"
#include "packages/qzdio.h"

namespace interpfx {

class InterpTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    installed = qz::qzpcxinstalledengine() == nullptr;
    qz::qzpcxhvsinstall();
    UnitTest::SetUp();
    ASSERT_TRUE(cx->instance);
    cx->messageHook = [this](common::Env&, qz::qzpcx&, std::string_view t) -> common::MsgCode {
      out += std::string(t);
      return 0;
    };
    in = qz::qziinof(*cx);
    ASSERT_NE(in, nullptr);
    // The table of a session made by the host's start-up call.
    cx->mode |= qz::kQzpcxToolSession;
    in->table = qz::qzictcreate(env, *cx);
    cx->testSession = true;  // QZQA is there
    ASSERT_EQ(qz::qzdioregister(env, *cx), 0u);
  }
  void TearDown() override {
    UnitTest::TearDown();
    if (installed) qz::qzpcxsetengine(nullptr);
  }
  // One line as the host hands it over (with its line end).
  int line(std::string_view text, bool newInput = true) {
    return qz::qziininterpret(env, *in, std::string(text) + "\n", newInput);
  }
  // Several lines, each continuing the statement the previous one left open;
  // errors of failed lines are printed as the host prints them.
  int lines(std::initializer_list<std::string_view> texts) {
    int rc = 0;
    for (std::string_view t : texts) {
      rc = line(t, rc != qz::kQziinMore);
      if (rc == qz::kQziinFailed) qz::qzpcxperrors(env, *cx, true);
    }
    return rc;
  }
  std::string take() {
    std::string s = std::move(out);
    out.clear();
    return s;
  }

  bool installed = false;
  qz::qziin* in = nullptr;
  std::string out;
};

}  // namespace interpfx
