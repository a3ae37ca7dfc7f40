// A session with the engine, units compiled from text, and runs of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../units/units_fixture.h"
#include "exec/qzacx.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "units/qzppucomp.h"

namespace execfx {

class ExecTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    installed = qz::qzpcxinstalledengine() == nullptr;
    qz::qzpcxhvsinstall();
    UnitTest::SetUp();
    ASSERT_TRUE(cx->instance);
    // Stops are decided by the execution layer's default, not the
    // interpreter's stop entry.
    cx->debugActions->stopHook = nullptr;
    // Printed lines are kept, one string each.
    cx->messageHook = [this](common::Env&, qz::qzpcx&, std::string_view t) -> common::MsgCode {
      printed += std::string(t);
      return 0;
    };
  }
  void TearDown() override {
    UnitTest::TearDown();
    if (installed) qz::qzpcxsetengine(nullptr);
  }

  // A unit made and compiled without errors.
  qz::qzppu* compiled(std::string_view text) {
    qz::qzppu* u = make(text);
    if (!u) return nullptr;
    EXPECT_EQ(qz::qzppucompile(env, *u), qz::kQzppuCompileOk) << text;
    return u;
  }
  // A prepared context for the unit's main entry.
  qz::qzpxc* prepared(qz::qzppu* unit) {
    qz::qzpxcattrs a;
    qz::qzpxc* xc = qz::qzpxccreate(env, *cx, a);
    EXPECT_NE(xc, nullptr);
    if (xc) {
      EXPECT_EQ(qz::qzpxcinit(env, *xc, *unit), 0u);
    }
    return xc;
  }
  std::string arg(int n = 0) const {
    const common::ErrorEntry* e = env.errors().entry(-1);
    return e && static_cast<std::size_t>(n) < e->args.size() ? e->args[static_cast<std::size_t>(n)] : "";
  }
  std::size_t runs() const { return cx->runList ? cx->runList->count() : 0; }

  bool installed = false;
  std::string printed;
};

}  // namespace execfx
