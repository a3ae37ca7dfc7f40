// The host's three start-up calls in a library session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "packages/qzpbu.h"
#include "packages/qzpcd.h"

namespace {

TEST(Startup, ThreeCallsLeaveTheRegistryAndTheNativeTables) {
  // True when no engine is installed yet. Only then does the end of the test uninstall one, so an
  // engine set up by someone else stays in place.
  const bool installed = qz::qzpcxinstalledengine() == nullptr;
  common::Env env;
  {
    qz::qzpcxhandle cx(qz::qzpbuhalveccxinit(env, nullptr, nullptr));
    ASSERT_TRUE(cx);
    // The first call alone leaves a single row; the next one fills the registry up to 29.
    ASSERT_EQ(cx->builtinRows->size(), 1u);
    ASSERT_EQ(qz::qzpbubltinregister(env, *cx), 0u);
    ASSERT_EQ(qz::qzpbuicdregister(env, *cx), 0u);
    std::vector<std::string> rows;
    for (const qz::qzpburow& r : *cx->builtinRows) rows.push_back(r.name + (r.kind == qz::kQzpbuSpec ? "/s" : "/b"));
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_EQ(rows[0], "STANDARD/s");
    EXPECT_EQ(rows[1], "STANDARD/b");
    EXPECT_EQ(rows[7], "LIST/b");
    EXPECT_EQ(rows[28], "QNT_QZ_CTXDBG/b");
    // QZQA's table only in sessions made for tests.
    ASSERT_TRUE(cx->icdRows);
    // This session is not made for tests, so QZQA's table is left out and 21 remain.
    ASSERT_EQ(cx->icdRows->size(), 21u);
    EXPECT_EQ((*cx->icdRows)[0].package, "STANDARD");
    EXPECT_EQ(cx->icdRows->back().package, "QNT_QZ_CTXDBG");
    // TOOL_SQL is a standard extension.
    ASSERT_EQ(cx->standardExtensions.size(), 1u);
    EXPECT_EQ(cx->standardExtensions[0].name, "TOOL_SQL");
  }
  // Runs after the inner block has ended, when the context that used the engine is gone.
  if (installed) qz::qzpcxsetengine(nullptr);
}

}  // namespace
