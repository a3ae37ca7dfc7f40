// Attached-library rows of a library and access grants of database
// libraries.
#include "library_fixture.h"
#include "units/qzpliat.h"

using namespace qz;
using libtest::LibraryTest;
using store::Row;
using store::Value;

TEST_F(LibraryTest, AttachedRowsAreWrittenFoundAndRemoved) {
  makeLibrary();
  auto h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr);
  // Removing when there is nothing to remove succeeds, unlike revoking a grant that does not
  // exist.
  EXPECT_EQ(qzpliatremove(env, *h), 0u);  // none yet
  qzpliat a{0, "", "A.hvl", 0, nullptr, std::string("FILESYSTEM")};
  qzpliat b{0, "", "B", 0, nullptr, std::string("DATABASE")};
  // No location is given, so this row tests what is read back for an absent value.
  qzpliat noLoc{0, "", "C.hvl", 0, nullptr, std::nullopt};
  // The last argument becomes the stored item id; the zero inside the struct is not used for it.
  ASSERT_EQ(qzpliatinsert(env, *h, a, 1), 0u);
  ASSERT_EQ(qzpliatinsert(env, *h, b, 2), 0u);
  ASSERT_EQ(qzpliatinsert(env, *h, noLoc, 3), 0u);
  EXPECT_TRUE(h->attached.empty());  // the handle's list is the caller's business
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);

  // Reopened so that the list comes from the stored rows and not from memory.
  h = open(kQzpliRead);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->attached.size(), 3u);
  EXPECT_EQ(h->attached[0].location, "FILESYSTEM");
  EXPECT_EQ(h->attached[1].location, "DATABASE");
  EXPECT_EQ(h->attached[2].location, "FILESYSTEM");  // no LOCATION: the default text
  // Without a name and with an id of 0, each row matches. The result runs backwards through the
  // handle's list, so item 3 comes first and item 1 last.
  auto all = qzpliatfind(*h, std::nullopt, 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->itemid, 3u);
  EXPECT_EQ(all[2]->itemid, 1u);
  // Names match by exact case. B has item id 2, so a search with id 1 finds nothing, while 0
  // leaves the id open.
  EXPECT_EQ(qzpliatfind(*h, "B", 0).size(), 1u);
  EXPECT_TRUE(qzpliatfind(*h, "b", 0).empty());
  EXPECT_TRUE(qzpliatfind(*h, "B", 1).empty());
  // Writing needs a write handle.
  EXPECT_EQ(qzpliatinsert(env, *h, a, 4), kQzpliNotWritable);
  EXPECT_EQ(qzpliatremove(env, *h), kQzpliNotWritable);
  env.errors().clear();
  ASSERT_EQ(qzpliclose(env, h, false), 0u);

  h = open(kQzpliWrite);
  // One call takes away the three rows, and they leave the file with the flush.
  ASSERT_EQ(qzpliatremove(env, *h), 0u);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_TRUE(rows(kAttachedTable).empty());
}

TEST_F(LibraryTest, FailedRowWriteRollsBackEarlierWorkAndReloads) {
  makeLibrary();
  injectFaults();
  auto h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr);
  qzpliat a{0, "", "A.hvl", 0, nullptr, std::string("FILESYSTEM")};
  ASSERT_EQ(qzpliatinsert(env, *h, a, 1), 0u);
  // Insert does not touch the handle's list, so the test adds the entry itself to see the reload
  // clear it.
  h->attached.push_back(a);
  faults->failInsert = 1;
  // The failure undoes more than its own row: item 1 was inserted without a commit and is rolled
  // back too, and the list is loaded again to match.
  EXPECT_EQ(qzpliatinsert(env, *h, a, 2), kQzpliAttachedRow);
  env.errors().clear();
  EXPECT_TRUE(h->attached.empty());
  // A failing delete goes the same way and reports the same code as a failing insert of an
  // attached row.
  faults->failRemove = 1;
  EXPECT_EQ(qzpliatremove(env, *h), kQzpliAttachedRow);
  env.errors().clear();
  // The handle stays usable after both failures. This flush commits the library without attached
  // rows, which the final check confirms in the file.
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_TRUE(rows(kAttachedTable).empty());
}

namespace {

// Builds a module row in memory; the caller stores it through toRow.
qzplimodule library(const char* owner, const char* name, std::uint32_t id) {
  qzplimodule m;
  m.product = "Halvec QZ";
  m.modtype = "Halvec Library";
  m.owner = owner;
  m.modname = name;
  m.modid = id;
  return m;
}

}  // namespace

TEST_F(LibraryTest, GrantsActOnlyOnTheUsersOwnLibraries) {
  auto db = store::Store::file(path("schema.db"));
  ASSERT_EQ(db->create(env), 0u);
  {
    auto s = db->open(env, store::Access::Write);
    ASSERT_EQ(s->createTable(env, qzplimoduledef()), 0u);
    ASSERT_EQ(s->createTable(env, qzpliaccessdef()), 0u);
    // Two owners share one library name under different ids, so a lookup by name alone would reach
    // the wrong library.
    std::vector<Row> libs{library("SCOTT", "SHARED", 21).toRow(),
                          library("ALICE", "SHARED", 22).toRow(),
                          library("ALICE", "HERS", 23).toRow()};
    ASSERT_EQ(s->insert(env, kModuleTable, {}, libs), 0u);
    ASSERT_EQ(s->commit(env), 0u);
  }
  // The owner and name are resolved to the module id, here 22, and the grant row stores that id
  // instead of the name.
  ASSERT_EQ(qzpligrant(env, *db, "ALICE", "SHARED", "BOB"), 0u);
  ASSERT_EQ(qzpligrant(env, *db, "SCOTT", "SHARED", "CAROL"), 0u);
  // Another owner's library is not found for the user, even by its name.
  EXPECT_EQ(qzpligrant(env, *db, "SCOTT", "HERS", "MALLORY"), kQzpliDbNotFound);
  env.errors().clear();

  auto s = db->open(env, store::Access::Read);
  std::vector<Row> grants;
  ASSERT_EQ(s->select(env, kAccessTable, {}, store::Condition{}, grants), store::Outcome::Done);
  // Two rows for three calls: the refused grant left nothing behind.
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants[0], (Row{std::string("Halvec QZ"), std::string("ALICE"), Value{22u},
                            std::string("BOB")}));
  EXPECT_EQ(grants[1], (Row{std::string("Halvec QZ"), std::string("SCOTT"), Value{21u},
                            std::string("CAROL")}));
  s->close(env);

  auto list = qzpliglist(env, *db, "ALICE", "SHARED");
  ASSERT_TRUE(list);
  // CAROL is missing although she holds a grant on a library called SHARED, because hers belongs
  // to module 21 and this list is for 22.
  EXPECT_EQ(*list, std::vector<std::string>{"BOB"});
  // SCOTT cannot revoke ALICE's grant through his library of the same name.
  EXPECT_EQ(qzplirvoke(env, *db, "SCOTT", "SHARED", "BOB"), kQzpliDelete);
  env.errors().clear();
  ASSERT_EQ(qzplirvoke(env, *db, "ALICE", "SHARED", "BOB"), 0u);
  list = qzpliglist(env, *db, "ALICE", "SHARED");
  // A library without grants gives a list that is present but empty, which differs from a lookup
  // that failed.
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(qzplirvoke(env, *db, "ALICE", "SHARED", "BOB"), kQzpliDelete);
  env.errors().clear();
}
