// The owner's stored libraries: the library store's names for the owner,
// read on first demand, kept sorted, re-read after an invalidation with the
// owner's listeners told what changed.
#include "dbobjects/qzplb.h"
#include "dbobjects/qzpowsync.h"
#include "session_fixture.h"
#include "store/store.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"

namespace {

using namespace qz;

class LibraryTest : public dbobjfx::SessionTest {
 protected:
  // An empty library the store keeps in the database for the connected user.
  void store(const char* name) {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliCreate;
    a.location = common::Location::database(name, 1);
    a.name = name;
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    ASSERT_EQ(qzplifrc(env, h.get()), 0u) << env.errors().last();
    ASSERT_EQ(qzpliclose(env, h, true), 0u) << env.errors().last();
  }
  qzpow& me() {
    EXPECT_EQ(qzpdbosync(env, node()), 0u);
    qzpow* o = qzpowifind(node(), db().user());
    EXPECT_NE(o, nullptr);
    return *o;
  }
  std::vector<std::string> names(const qzpow& ow) {
    std::vector<std::string> out;
    for (const qzplb& l : ow.libraries) out.push_back(qzplblabel(l));
    return out;
  }
  std::size_t libraryRuns() {
    std::size_t n = 0;
    for (const std::string& r : node().runs) n += r.rfind("LIBRARIES ", 0) == 0;
    return n;
  }
  // Events the owner's listeners got, in order.
  std::vector<std::uint32_t> events;
  void listen(qzpow& ow) {
    ow.listeners.add(
        ~0u,
        [](common::Env&, void* data, std::uint32_t bits, void*, void*) -> common::MsgCode {
          static_cast<LibraryTest*>(data)->events.push_back(bits);
          return 0;
        },
        this);
  }
};

TEST_F(LibraryTest, TheListFollowsTheStoreAfterEachInvalidation) {
  qzpow& ow = me();
  listen(ow);
  // No library tables: no library.
  ASSERT_EQ(qzpowlsync(env, ow), 0u) << env.errors().last();
  EXPECT_TRUE(ow.libraries.empty());
  EXPECT_EQ(libraryRuns(), 1u);

  store("ZLIB");
  store("ALIB");
  // Read once: nothing new until the list is invalidated.
  ASSERT_EQ(qzpowlsync(env, ow), 0u);
  EXPECT_TRUE(ow.libraries.empty());
  EXPECT_EQ(libraryRuns(), 1u);
  events.clear();
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowLibraries), 0u);
  ASSERT_EQ(qzpowlsync(env, ow), 0u) << env.errors().last();
  EXPECT_EQ(names(ow), (std::vector<std::string>{"ALIB", "ZLIB"}));
  EXPECT_EQ(events, (std::vector<std::uint32_t>{kQzpowEvLibrariesInvalidated, kQzpowEvLibraryCreated,
                                                kQzpowEvLibraryCreated, kQzpowEvLibrariesChanged}));

  // Find is exact: another case is another name.
  ASSERT_NE(qzplbfind(env, ow, "ZLIB"), nullptr);
  EXPECT_EQ(qzplbfind(env, ow, "zlib"), nullptr);
  EXPECT_EQ(qzplbqualified(ow, *qzplbfind(env, ow, "ZLIB")), ow.name + ".ZLIB");
  EXPECT_EQ(libraryRuns(), 2u);

  // A removed library leaves the list at the next read; the one left keeps its place.
  ASSERT_EQ(qzplilremove(env, *cx, *common::Location::database("ALIB", 1)), 0u) << env.errors().last();
  events.clear();
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowLibraries), 0u);
  ASSERT_EQ(qzpowlsync(env, ow), 0u);
  EXPECT_EQ(names(ow), std::vector<std::string>{"ZLIB"});
  EXPECT_EQ(events, (std::vector<std::uint32_t>{kQzpowEvLibrariesInvalidated, kQzpowEvLibrariesChanged}));
}

}  // namespace
