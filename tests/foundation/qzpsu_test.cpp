/*
 * Checks how a qzpcx context records suppressed message codes by kind and code, with a count for
 * nested calls. Suppressing creates an entry or raises its count, and unsuppressing lowers it
 * until the entry goes away. The tests query the context between those steps, and each starts from
 * a fresh Env, so nothing carries over. The last test works on a single entry through its
 * attribute descriptor, without a context.
 */
#include <gtest/gtest.h>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpsu.h"

namespace {
const common::MsgCode kX = common::msgcode("qzppu", 3);
const common::MsgCode kY = common::msgcode("qzpcx", 21);
}  // namespace

TEST(Qzpsu, SuppressionNests) {
  common::Env env;
  qz::qzpcx cx(env);
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 0, kX), 0);
  // Both calls share one entry whose count goes to 2. The first unsuppress leaves 1, so the code
  // still counts as suppressed, and the second reaches 0 and removes the entry.
  EXPECT_EQ(qz::qzpsusuppress(env, cx, 0, kX), 0u);
  EXPECT_EQ(qz::qzpsusuppress(env, cx, 0, kX), 0u);
  ASSERT_EQ(cx.suppressed.size(), 1u);
  EXPECT_EQ(cx.suppressed[0]->count, 2);
  EXPECT_EQ(qz::qzpsuunsuppress(env, cx, 0, kX), 0u);
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 0, kX), 1);
  EXPECT_EQ(qz::qzpsuunsuppress(env, cx, 0, kX), 0u);
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 0, kX), 0);
  EXPECT_TRUE(cx.suppressed.empty());
  EXPECT_EQ(qz::qzpsufind(env, cx, 0, kX), nullptr);
}

TEST(Qzpsu, WildcardAndKinds) {
  common::Env env;
  qz::qzpcx cx(env);
  qz::qzpsusuppress(env, cx, 0, kX);
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 1, kX), 0);  // another kind
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 0, kY), 0);
  qz::qzpsusuppress(env, cx, 0, qz::kQzpsuWildcard);
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 0, kY), 1);
  EXPECT_EQ(qz::qzpsuissuppressed(env, cx, 1, kY), 0);
  EXPECT_EQ(qz::qzpsufind(env, cx, 0, kY), nullptr);  // find is exact
  EXPECT_NE(qz::qzpsufind(env, cx, 0, kX), nullptr);
  EXPECT_EQ(cx.suppressed.back()->code, qz::kQzpsuWildcard);  // appended at the end
}

TEST(Qzpsu, UnsuppressingWhatWasNeverSuppressed) {
  common::Env env;
  qz::qzpcx cx(env);
  qz::qzpsusuppress(env, cx, 0, kX);
  EXPECT_EQ(qz::qzpsuunsuppress(env, cx, 0, kY), 0u);  // empty frame: 0
  env.errors().push(kY);
  EXPECT_EQ(qz::qzpsuunsuppress(env, cx, 0, kY), kY);  // the frame's newest code
  ASSERT_EQ(cx.suppressed.size(), 1u);
  EXPECT_EQ(cx.suppressed[0]->count, 1);
}

TEST(Qzpsu, EntryDescriptor) {
  common::Env env;
  auto e = qz::qzpsucreate(env, {});
  EXPECT_EQ(e->kind, 0);
  EXPECT_EQ(e->code, qz::kQzpsuWildcard);
  EXPECT_EQ(e->count, 1);
  // The mask leaves out the kind bit, so the 5 is ignored.
  EXPECT_EQ(qz::qzpsuset(env, *e, {qz::kQzpsuCode | qz::kQzpsuCount, 5, kX, 3}), 0u);
  // Starting values differ from the expected ones, so a match proves that the get filled them in.
  qz::qzpsuattrs got{qz::kQzpsuKind | qz::kQzpsuCode | qz::kQzpsuCount, -1, 0, 0};
  EXPECT_EQ(qz::qzpsuget(env, *e, got), 0u);
  EXPECT_EQ(got.kind, 0);  // the kind bit was absent from the set
  EXPECT_EQ(got.code, kX);
  EXPECT_EQ(got.count, 3);
  EXPECT_EQ(qz::qzpsudestroy(env, std::move(e)), 0u);
}
