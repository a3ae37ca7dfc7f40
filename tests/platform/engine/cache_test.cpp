// The library cache: pins keep entries through purge, invalidation makes
// the next find miss, purge by namespace leaves the others.
#include "engine/cache.h"

#include <gtest/gtest.h>

namespace engine::cache {
namespace {

// Fills in nothing but the name, which is enough to tell entries apart.
std::shared_ptr<const image::CompiledUnit> unitNamed(std::string name) {
  auto u = std::make_shared<image::CompiledUnit>();
  u->name = std::move(name);
  return u;
}

// The three keys share owner and name, so namespace and part alone separate them.
const Key kSpec{Namespace::Code, "SCOTT", "PK", Part::Spec};
const Key kBody{Namespace::Code, "SCOTT", "PK", Part::Body};
const Key kType{Namespace::Type, "SCOTT", "PK", Part::Spec};

TEST(LibraryCacheTest, KeysDifferByEveryPart) {
  LibraryCache c;
  // The returned pin is dropped at once, so the entry stays in the cache unpinned.
  c.insert(kSpec, unitNamed("spec"));
  c.insert(kBody, unitNamed("body"));
  c.insert(kType, unitNamed("type"));
  c.insert({Namespace::Code, "OTHER", "PK", Part::Spec}, unitNamed("other"));
  EXPECT_EQ(c.size(), 4u);
  EXPECT_EQ(c.find(kSpec).unit().name, "spec");
  EXPECT_EQ(c.find(kBody).unit().name, "body");
  EXPECT_EQ(c.find(kType).unit().name, "type");
  EXPECT_FALSE(c.find({Namespace::Code, "SCOTT", "NONE", Part::Spec}));
}

TEST(LibraryCacheTest, PinsCountAndKeepEntriesThroughPurge) {
  LibraryCache c;
  Pin held = c.insert(kSpec, unitNamed("spec"));
  {
    // Lives to the end of this block: two pins inside it, one after it.
    Pin again = c.find(kSpec);
    EXPECT_EQ(c.pins(kSpec), 2u);
    EXPECT_EQ(c.purge(), 0u);
  }
  EXPECT_EQ(c.pins(kSpec), 1u);
  EXPECT_EQ(c.purge(), 0u);
  // The pin from this find ends with the statement, so after release() the count is 0 and not 1.
  EXPECT_TRUE(c.find(kSpec));
  held.release();
  EXPECT_EQ(c.pins(kSpec), 0u);
  EXPECT_EQ(c.purge(), 1u);
  EXPECT_FALSE(c.find(kSpec));
  EXPECT_EQ(c.size(), 0u);
}

TEST(LibraryCacheTest, InvalidatedEntryMissesButPinnedUnitStaysUsable) {
  LibraryCache c;
  Pin held = c.insert(kSpec, unitNamed("old"));
  // The result tells whether there was such an entry; kBody was not inserted.
  EXPECT_TRUE(c.invalidate(kSpec));
  EXPECT_FALSE(c.invalidate(kBody));
  EXPECT_FALSE(c.find(kSpec));
  EXPECT_TRUE(held.stale());
  EXPECT_EQ(held.unit().name, "old");
  EXPECT_EQ(c.purge(), 0u);  // still pinned
  // The key can be filled again while the stale unit is still pinned; each pin keeps to its own
  // unit.
  Pin fresh = c.insert(kSpec, unitNamed("new"));
  EXPECT_FALSE(fresh.stale());
  EXPECT_EQ(c.find(kSpec).unit().name, "new");
  EXPECT_EQ(held.unit().name, "old");  // the replaced unit lives while pinned
}

TEST(LibraryCacheTest, PurgeByNamespaceLeavesTheOthers) {
  LibraryCache c;
  c.insert(kSpec, unitNamed("spec"));
  c.insert(kBody, unitNamed("body"));
  c.insert(kType, unitNamed("type"));
  EXPECT_EQ(c.purge(Namespace::Type), 1u);
  EXPECT_FALSE(c.find(kType));
  EXPECT_TRUE(c.find(kSpec));
  // Spec and body are two entries in one namespace, hence 2.
  EXPECT_EQ(c.purge(Namespace::Code), 2u);
  EXPECT_EQ(c.size(), 0u);
}

TEST(LibraryCacheTest, PinOutlivesTheCache) {
  // Declared outside the block, so the cache is destroyed first and the pin has to keep the unit
  // alive.
  Pin held;
  {
    LibraryCache c;
    held = c.insert(kSpec, unitNamed("spec"));
  }
  EXPECT_EQ(held.unit().name, "spec");
}

}  // namespace
}  // namespace engine::cache
