// Protected library-cache calls: the cache's work through the wrappers, a
// kernel error reported with the neutral result, the heap-keeping calls
// pushing qzfca 1 and leaving the kernel's errors for the next report.
#include <gtest/gtest.h>

#include "engine/image.h"
#include "foundation/qzfca.h"
#include "foundation/qzfcakgl.h"
#include "foundation/qzhvs.h"
#include "session_fixture.h"

namespace {

using namespace qz;
using engine::cache::Entry;
using engine::cache::Key;
using engine::cache::Namespace;
using engine::cache::Pin;

class CacheCalls : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    ASSERT_TRUE(h && h->instance);
    in = h->instance.get();
    capture(*h);
  }
  static std::shared_ptr<const engine::image::CompiledUnit> unit(std::string name) {
    auto u = std::make_shared<engine::image::CompiledUnit>();
    u->name = std::move(name);
    return u;
  }
  qzpcxhandle h;
  qzhvsinstance* in = nullptr;
  const Key p{Namespace::Code, "SCOTT", "P", engine::cache::Part::Spec};
  const Key q{Namespace::Code, "SCOTT", "Q", engine::cache::Part::Spec};
  const Key nameless{Namespace::Code, "SCOTT", "", engine::cache::Part::Spec};
};

TEST_F(CacheCalls, GetCreatePinPurge) {
  EXPECT_FALSE(qzfca03kglget(env, *h, p));
  Pin made = qzfca04kglgob(env, *h, p, unit("P"));
  ASSERT_TRUE(made);
  // A second get-or-create finds the entry and does not replace it.
  Pin again = qzfca04kglgob(env, *h, p, unit("OTHER"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again.unit().name, "P");
  Pin use = qzfca05kglpin(env, *h, p);
  EXPECT_EQ(in->cache.pins(p), 3u);
  qzfca09kglunp(env, *h, use);
  qzfca07kglrls(env, *h, again);
  EXPECT_EQ(in->cache.pins(p), 1u);

  // A purge of a pinned entry makes it stale; it goes after the last pin.
  qzfca06kglpur(env, *h, p);
  EXPECT_TRUE(made.stale());
  EXPECT_FALSE(qzfca03kglget(env, *h, p));
  qzfca09kglunp(env, *h, made);
  EXPECT_EQ(in->cache.purge(), 1u);
  // Unpinned, a purge drops it at once.
  { Pin tmp = qzfca04kglgob(env, *h, q, unit("Q")); }
  qzfca06kglpur(env, *h, q);
  EXPECT_EQ(in->cache.size(), 0u);

  // Invalidation: the next lookup misses.
  { Pin tmp = qzfca04kglgob(env, *h, p, unit("P")); }
  qzfca02kglivl(env, *h, p);
  EXPECT_FALSE(qzfca03kglget(env, *h, p));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(env.errors().count(), 0);
  EXPECT_EQ(in->frameDepth, 0);
}

TEST_F(CacheCalls, ScanDropsWhatTheSelectorPicks) {
  { Pin a = qzfca04kglgob(env, *h, p, unit("P"), Entry::Origin::Database); }
  Pin held = qzfca04kglgob(env, *h, q, unit("Q"), Entry::Origin::Database);
  const Key local{Namespace::Code, "", "L", engine::cache::Part::Spec};
  { Pin c = qzfca04kglgob(env, *h, local, unit("L")); }
  qzfca08kglscn(env, *h, [](const Entry& e) { return e.origin == Entry::Origin::Database; });
  EXPECT_FALSE(qzfca03kglget(env, *h, p));
  EXPECT_FALSE(qzfca03kglget(env, *h, q));  // pinned: stale until its pin goes
  EXPECT_TRUE(held.stale());
  EXPECT_TRUE(qzfca03kglget(env, *h, local));
}

TEST_F(CacheCalls, KernelErrorIsReportedWithTheNeutralResult) {
  { Pin a = qzfca04kglgob(env, *h, p, unit("P")); }
  EXPECT_FALSE(qzfca03kglget(env, *h, nameless));
  EXPECT_FALSE(qzfca04kglgob(env, *h, nameless, unit("X")));
  EXPECT_NE(shown.find("KRN-17090"), std::string::npos);
  EXPECT_TRUE(in->errors.empty());
  EXPECT_EQ(env.errors().count(), 0);
  EXPECT_EQ(in->cache.size(), 1u);  // nothing was put in
  EXPECT_EQ(in->frameDepth, 0);
}

TEST_F(CacheCalls, KeptHeapsStayThroughPurgesAndFailuresPush) {
  { Pin a = qzfca04kglgob(env, *h, p, unit("P")); }
  ASSERT_EQ(qzfca27kglkep(env, *h, p), 0u);
  EXPECT_EQ(in->cache.purge(), 0u);  // kept
  ASSERT_EQ(qzfca28kglupkp(env, *h, p), 0u);
  ASSERT_EQ(qzfca30kglukp(env, *h, p), 0u);
  EXPECT_EQ(in->cache.purge(), 1u);

  // Keeping what is not there: qzfca 1, nothing shown, the kernel's error
  // pending until the next report.
  EXPECT_EQ(qzfca27kglkep(env, *h, q), kQzfcaKernel);
  EXPECT_EQ(qzfca28kglupkp(env, *h, q), kQzfcaKernel);
  EXPECT_EQ(qzfca30kglukp(env, *h, nameless), kQzfcaKernel);
  EXPECT_EQ(env.errors().count(), 3);
  EXPECT_EQ(env.errors().last(), kQzfcaKernel);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(in->errors.size(), 3u);
  EXPECT_EQ(h->kernel->code(1), static_cast<std::uint32_t>(kKernelBadCacheName));
  EXPECT_EQ(h->kernel->code(2), static_cast<std::uint32_t>(kKernelNotCached));
  qzfcakgerr(env, *h);
  EXPECT_NE(shown.find("KRN-17091"), std::string::npos);
  EXPECT_TRUE(in->errors.empty());
}

}  // namespace
