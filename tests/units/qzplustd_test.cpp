// Standard extensions: registered at creation for the built-in packages
// flagged as such, refused when there is no such image or the table is
// full.
#include "units/qzplustd.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/qzpcxcreate.h"
#include "packages/qzpbu.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units_fixture.h"

namespace {

using namespace qz;

// Only the addresses of these two are used, not their values: a row has an image or data when its
// pointer is not null.
const int kImage = 0;
const int kData = 0;

// Keeps just a pointer to the rows, so the caller's array must outlive the use of the result.
qzpcxattrs withBuiltins(const qzpbuattr* rows, std::size_t count) {
  qzpcxattrs a;
  a.mask[0] = w1::kBuiltins;
  a.builtins = rows;
  a.builtinCount = count;
  return a;
}

// Asks for one attribute, through the second mask word, and returns it as 1 or 0.
int isExtension(common::Env& env, qzppu* unit) {
  qzppuattrs g;
  g.words(0, pb::kStandardExtension);
  EXPECT_EQ(qzppuget(env, unit, g), 0u);
  return g.standardExtension;
}

TEST(StandardExtensions, FlaggedBuiltinsAreRegisteredAtCreation) {
  common::Env env;
  const qzpbuattr rows[] = {
      unitsfx::kStandard,
      {kQzpbuStdExtension | kQzpbuMakeUnit, "TEXT_IO", 0, "", kQzpbuSpec, &kData, &kImage},
      {kQzpbuMakeUnit, "PLAIN", 0, "", kQzpbuSpec, nullptr, &kImage},
      // Flagged without its data: not an extension.
      {kQzpbuStdExtension, "NO_DATA", 0, "", kQzpbuSpec, nullptr, &kImage},
  };
  qzpcxattrs a = withBuiltins(rows, 4);
  qzpcxhandle cx(qzpcccreate(env, a));
  ASSERT_TRUE(cx) << env.errors().last();
  // Only TEXT_IO has the flag, data and an image: PLAIN lacks the flag and NO_DATA the data.
  ASSERT_EQ(cx->standardExtensions.size(), 1u);
  EXPECT_EQ(cx->standardExtensions[0].name, "TEXT_IO");
  EXPECT_EQ(cx->standardExtensions[0].owner, "");
  EXPECT_EQ(cx->standardExtensions[0].image, &kImage);
  // TEXT_IO and PLAIN both carry kQzpbuMakeUnit, so each has a unit to find in the root namespace.
  qzppu* textIo = qzpns05pufind(env, cx->rootNamespace, "TEXT_IO", kQzppuAnyKind);
  qzppu* plain = qzpns05pufind(env, cx->rootNamespace, "PLAIN", kQzppuAnyKind);
  ASSERT_TRUE(textIo && plain);
  EXPECT_EQ(isExtension(env, textIo), 1);
  EXPECT_EQ(isExtension(env, plain), 0);
}

TEST(StandardExtensions, ExtensionWithoutAnImageFailsTheCreation) {
  common::Env env;
  const qzpbuattr rows[] = {
      unitsfx::kStandard,
      {kQzpbuStdExtension, "GHOST", 0, "SYS", kQzpbuSpec, &kData, nullptr},
  };
  qzpcxattrs a = withBuiltins(rows, 2);
  // GHOST has flag and data, so it counts as an extension; its null image then fails the whole
  // creation, not just that row.
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpluNotBuiltin);
}

TEST(StandardExtensions, TableHoldsAtMost128) {
  common::Env env;
  const qzpbuattr rows[] = {
      unitsfx::kStandard,
      {0, "EXT", 0, "SYS", kQzpbuSpec, nullptr, &kImage},
  };
  // EXT is not flagged, so the table starts empty and the loop below can fill every slot.
  qzpcxattrs a = withBuiltins(rows, 2);
  qzpcxhandle cx(qzpcccreate(env, a));
  ASSERT_TRUE(cx) << env.errors().last();
  EXPECT_EQ(qzplustdextension(env, *cx, "", "EXT"), kQzpluNotBuiltin);  // owner differs
  // The same package is registered again and again, and each call takes a slot. The refused call
  // above took none, or the last round would fail.
  for (std::size_t i = 0; i < kQzpluStdExtensionsMax; ++i)
    ASSERT_EQ(qzplustdextension(env, *cx, "SYS", "EXT"), 0u) << i;
  EXPECT_EQ(qzplustdextension(env, *cx, "SYS", "EXT"), kQzpluStdExtensionsFull);
  EXPECT_EQ(cx->standardExtensions.size(), kQzpluStdExtensionsMax);
}

}  // namespace
