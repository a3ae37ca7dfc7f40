// Library items: program units stored in library files and database
// libraries, found, rewritten, removed and loaded back as units.
#include <filesystem>
#include <set>

#include "core/date.h"
#include "core/environment.h"
#include "db/library_tables.h"
#include "db/session.h"
#include "foundation/qzpoc.h"
#include "library_fixture.h"
#include "units/qzpep.h"
#include "units/qzpliat.h"
#include "units/qzplidb.h"
#include "units/qzpliitem.h"
#include "units/qzppu.h"
#include "units_fixture.h"

using namespace qz;
namespace fs = std::filesystem;

namespace {

// Shared by saveThree, which stores these texts, and expectThree, which compares them with each
// loaded unit's source character for character. Specification and body both go by the name PK, so
// only the kind (4 or 8) tells their items apart; the procedure is Q with kind 0x80.
const char* const kSpec = "PACKAGE pk IS PROCEDURE p; END;";
const char* const kBody = "PACKAGE BODY pk IS PROCEDURE p IS BEGIN NULL; END; END;";
const char* const kProc = "PROCEDURE q IS BEGIN pk.p; END;";

class ItemTest : public unitsfx::UnitTest {
 protected:
  // mkdtemp writes the finished name over the X's of its argument, so the template has to be a
  // writable string and dir can be set only after the call.
  void SetUp() override {
    UnitTest::SetUp();
    std::string t = (fs::temp_directory_path() / "qzpliitem-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    // One test installs a maker that builds stores over a faulty backend. Passing an empty maker
    // here undoes that even when the test stops early at a failed ASSERT, so later tests do not
    // inherit it.
    qzplsetstoremaker({});
    fs::remove_all(dir);
    UnitTest::TearDown();
  }
  std::string path(const std::string& n = "lib.hvl") const { return (dir / n).string(); }
  // The mask names the attributes that are filled in; a new field needs its bit here too. Without
  // c the library opens in the fixture's session. The result may be null, which callers check.
  std::unique_ptr<qzpli> open(std::uint32_t mode, common::LocationRef loc, qzpcx* c = nullptr) {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = mode;
    a.location = std::move(loc);
    a.name = "LIB";
    return qzpliopen(env, c ? c : cx.get(), a);
  }
  // A failed encoding is recorded as a test failure but does not stop the test: the caller goes on
  // with empty bytes.
  store::Bytes encode(qzppu* u) {
    auto b = qzpepencode(env, *u, qzpepoptions{});
    EXPECT_TRUE(b) << env.errors().last();
    return b.value_or(store::Bytes{});
  }
  // An embedded database in the test folder holding the library tables,
  // its session made the session context's host; null when it fails.
  std::unique_ptr<db::Session> libraryDatabase(qzpochost& host) {
    // Must come before the logon, so that the "/" connection opens its database in the test
    // folder. Tests calling this helper unset the variable at their end.
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    std::unique_ptr<db::Session> conn;
    EXPECT_TRUE(db::Session::logon("/", db::kLogonNormal, conn).ok());
    if (!conn) return nullptr;
    // Only plain pointers are stored here: host belongs to the caller and the connection to the
    // returned pointer, so a test clears currentHost before it lets either go.
    host.session = conn.get();
    cx->currentHost = &host;
    return conn;
  }
  // Writes the three units into the library and commits.
  void saveThree(qzpli& h) {
    for (const char* text : {kSpec, kBody, kProc}) {
      qzppu* u = make(text);
      ASSERT_EQ(qzpliinsert(env, h, name(u), u->kind, encode(u)), 0u) << env.errors().last();
      // The unit goes once its bytes are stored, so what expectThree loads later is built from the
      // library and not found in memory.
      qzppudestroy(env, u);
    }
    ASSERT_EQ(qzplifrc(env, &h), 0u);
  }
  // Every item loaded again as a unit: the same name, kind and source.
  void expectThree(qzpli& h, bool keep) {
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(h.items.size(), 3u);
    struct Want {
      const char* name;
      std::uint32_t kind;
      const char* text;
    } want[] = {{"PK", 4, kSpec}, {"PK", 8, kBody}, {"Q", 0x80, kProc}};
    for (const Want& w : want) {
      const qzplic* item = qzplicfind(h, w.name, w.kind);
      ASSERT_NE(item, nullptr) << w.name;
      qzppu* u = qzpliciload(env, *cx, nullptr, h, *item, {0, 0, 0}, keep);
      ASSERT_NE(u, nullptr) << env.errors().last();
      EXPECT_EQ(u->kind, w.kind);
      EXPECT_EQ(u->source, w.text);
      EXPECT_EQ(name(u), w.name);
      // With keep the loaded unit points back at the open handle, so h has to stay open while such
      // a unit lives; without keep the pointer is null.
      EXPECT_EQ(u->library, keep ? &h : nullptr);
      qzppudestroy(env, u);
    }
  }

  fs::path dir;
  // Shared between the test and the backends built by the store maker, so a test can switch a
  // fault on after the library is already open.
  std::shared_ptr<libtest::Faults> faults = std::make_shared<libtest::Faults>();
};

}  // namespace

TEST_F(ItemTest, UnitsSavedIntoANewLibraryFileComeBackByteForByte) {
  auto h = open(kQzpliCreate, common::Location::file(path()));
  ASSERT_NE(h, nullptr) << env.errors().last();
  saveThree(*h);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);

  // A fresh session reads the file.
  qzpcxattrs fa;
  fa.mask[0] = w1::kBuiltins;
  fa.builtins = &unitsfx::kStandard;
  fa.builtinCount = 1;
  qzpcxhandle fresh(qzpcccreate(env, fa));
  ASSERT_TRUE(fresh);
  // The handle belongs to the fresh session, while expectThree still loads the units into the
  // fixture's cx.
  h = open(kQzpliRead, common::Location::file(path()), fresh.get());
  ASSERT_NE(h, nullptr);
  expectThree(*h, true);
  std::set<std::uint32_t> longIds;
  for (const qzplic& it : h->items) {
    // In a file library all items carry the same item id, so the long id is what tells them apart:
    // three items must give three different ones.
    EXPECT_EQ(it.itemid, kFileItemId);
    longIds.insert(it.longId);
  }
  EXPECT_EQ(longIds.size(), 3u);
  // The stored bytes are the encoder's, unchanged.
  qzppu* q = make(kProc);
  EXPECT_EQ(qzplifind(env, *h, "Q", 0x80), encode(q));
  qzppudestroy(env, q);
  // Reads the source text straight through the item's long id, without loading a unit.
  auto src = qzplirsource(env, *cx, *h->session, h->row.modid, qzplicfind(*h, "Q", 0x80)->longId);
  EXPECT_EQ(src, kProc);
}

TEST_F(ItemTest, MatchOrderRewriteAndRemove) {
  auto h = open(kQzpliCreate, common::Location::file(path()));
  ASSERT_NE(h, nullptr);
  saveThree(*h);
  auto all = qzplicmatch(*h, "*", kQzpliAnyKind);
  EXPECT_EQ(all.size(), 3u);
  auto specs = qzplicmatch(*h, "PK", kQzpliSpecsFirst);
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0]->kind, 4u);
  auto bodies = qzplicmatch(*h, "PK", kQzpliBodiesFirst);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]->kind, 8u);
  // Names match as written: the stored name is PK, so the lower-case one finds nothing.
  EXPECT_TRUE(qzplicmatch(*h, "pk", kQzpliAnyKind).empty());
  EXPECT_EQ(qzplifind(env, *h, "NONE", kQzpliAnyKind), std::nullopt);
  // An item that is not there is an ordinary answer, so the lookup must leave no error behind.
  EXPECT_EQ(env.errors().count(), 0);

  // A rewrite keeps the row and its long field.
  const qzplic before = *qzplicfind(*h, "Q", 0x80);
  qzppu* changed = make("PROCEDURE q IS BEGIN NULL; END;");
  ASSERT_EQ(qzpliinsert(env, *h, "Q", 0x80, encode(changed)), 0u);
  EXPECT_EQ(h->items.size(), 3u);
  // Same name and kind means the old row is reused: the count stays at 3 and the long id is the
  // one copied before the insert.
  EXPECT_EQ(qzplicfind(*h, "Q", 0x80)->longId, before.longId);
  EXPECT_EQ(qzplifind(env, *h, "Q", 0x80), encode(changed));
  qzppudestroy(env, changed);

  // Bytes that claim more than they hold are refused.
  qzppu* p = make(kProc);
  store::Bytes cut = encode(p);
  cut.resize(cut.size() - 3);
  EXPECT_EQ(qzpliinsert(env, *h, "CUT", 0x80, cut), kQzpliBadBytes);
  env.errors().clear();
  qzppudestroy(env, p);

  // A removal that matches nothing still succeeds.
  EXPECT_EQ(qzpliremove(env, *h, "NOTHING", kQzpliAnyKind), 0u);
  ASSERT_EQ(qzpliremove(env, *h, "PK", kQzpliAnyKind), 0u);
  // Any kind takes both PK items, 3 - 2 = 1. The count also shows that the refused CUT never
  // entered the list.
  EXPECT_EQ(h->items.size(), 1u);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  h = open(kQzpliRead, common::Location::file(path()));
  ASSERT_EQ(h->items.size(), 1u);
  EXPECT_EQ(h->items[0].name, "Q");
  store::Bytes gone;
  // No long field was written under this id, 99 past Q's own, so the read has to report an error
  // instead of returning empty bytes as a success.
  EXPECT_NE(h->session->readLong(env, kLongTable, kFileModId, before.longId + 99, gone), 0u);
  env.errors().clear();
}

TEST_F(ItemTest, FailedItemWriteRollsBackAndTheListFollowsTheStore) {
  {
    // The library is made and closed before the faulty maker is installed, so this part runs on
    // the ordinary store.
    auto h = open(kQzpliCreate, common::Location::file(path()));
    ASSERT_NE(h, nullptr);
    saveThree(*h);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  }
  auto f = faults;
  qzplsetstoremaker([f](std::string_view p) {
    return std::make_unique<store::Store>(std::make_unique<libtest::FaultyBackend>(p, f));
  });
  auto h = open(kQzpliWrite, common::Location::file(path()));
  ASSERT_NE(h, nullptr);
  qzppu* a = make("PROCEDURE a IS BEGIN NULL; END;");
  qzppu* b = make("PROCEDURE b IS BEGIN NULL; END;");
  ASSERT_EQ(qzpliinsert(env, *h, "A", 0x80, encode(a)), 0u);
  ASSERT_EQ(qzpliremove(env, *h, "Q", kQzpliAnyKind), 0u);
  // One added and one removed leaves 3 again, the same count as after the rollback; that is why
  // the names are compared below.
  EXPECT_EQ(h->items.size(), 3u);
  // Set only now, so that A's insert has already gone through and there is uncommitted work to
  // lose.
  faults->failInsert = 1;
  // The failure undoes everything since the last commit, not just B: A disappears and Q returns.
  EXPECT_EQ(qzpliinsert(env, *h, "B", 0x80, encode(b)), kQzpliInsert);
  env.errors().clear();
  // Back to what the store holds: the committed three, no A, Q not removed.
  std::vector<std::string> names;
  for (const qzplic& it : h->items) names.push_back(it.name);
  // Sorted because the order of the reread list is not what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PK", "PK", "Q"}));
  expectThree(*h, false);
  qzppudestroy(env, a);
  qzppudestroy(env, b);
}

TEST_F(ItemTest, CopyAndDates) {
  auto src = open(kQzpliCreate, common::Location::file(path("a.hvl")));
  ASSERT_NE(src, nullptr);
  saveThree(*src);
  auto dst = open(kQzpliCreate, common::Location::file(path("b.hvl")));
  ASSERT_NE(dst, nullptr);
  ASSERT_EQ(qzplicopy(env, *src, *dst), 0u);
  expectThree(*dst, false);
  // A value the comparison must overwrite, so the 0 expected below cannot be left over from the
  // start.
  int order = 9;
  // Fixed dates: the clock's own could sit at minute 59.
  src->row.modDate = core::Date::make(2020, 5, 6, 7, 8, 9).value().toBytes();
  dst->row.modDate = src->row.modDate;
  ASSERT_EQ(qzplinewer(env, *src, *dst, order), 0u);
  EXPECT_EQ(order, 0);
  dst->row.modDate = core::Date::make(2020, 5, 6, 7, 9, 9).value().toBytes();  // one minute later
  ASSERT_EQ(qzplinewer(env, *src, *dst, order), 0u);
  // Negative means the first library is the older one: 7:08:09 against 7:09:09.
  EXPECT_LT(order, 0);
  dst->row.modDate = {};
  // A cleared date cannot be compared and gives an error, not an order.
  EXPECT_EQ(qzplinewer(env, *src, *dst, order), kQzpliDate);
  env.errors().clear();
}

TEST_F(ItemTest, DatabaseLibraryHoldsUnitsAndIsRemovedWhole) {
  qzpochost host;
  std::unique_ptr<db::Session> conn = libraryDatabase(host);
  ASSERT_TRUE(conn);
  auto loc = common::Location::database("LIB", 1);
  auto h = open(kQzpliCreate, loc);
  ASSERT_NE(h, nullptr) << env.errors().last();
  saveThree(*h);
  std::set<std::uint32_t> ids;
  for (const qzplic& it : h->items) ids.insert(it.itemid);
  EXPECT_EQ(ids.size(), 3u);  // database items take sequence values
  ASSERT_EQ(qzpliclose(env, h, true), 0u);

  h = open(kQzpliRead, loc);
  ASSERT_NE(h, nullptr);
  expectThree(*h, true);
  ASSERT_EQ(qzpliclose(env, h, false), 0u);

  bool exists = false;
  ASSERT_EQ(qzplilxist(env, *cx, *loc, exists), 0u);
  EXPECT_TRUE(exists);
  EXPECT_EQ(qzplilist(env, *cx, std::nullopt, conn->user()), std::vector<std::string>{"LIB"});
  // A file library is not removed this way.
  EXPECT_EQ(qzplilremove(env, *cx, *common::Location::file(path())), kQzpliFileRefused);
  env.errors().clear();
  // No grants to delete is no failure.
  ASSERT_EQ(qzplilremove(env, *cx, *loc), 0u) << env.errors().last();
  ASSERT_EQ(qzplilxist(env, *cx, *loc, exists), 0u);
  EXPECT_FALSE(exists);
  // Looks at the item table directly, with an empty condition that matches any row, to show that
  // the items went along with the library.
  store::Store st(qzplidbbackend(*conn));
  auto s = st.open(env, store::Access::Read);
  std::vector<store::Row> rows;
  EXPECT_EQ(s->select(env, kItemTable, {}, store::Condition{}, rows), store::Outcome::NoRows);
  // The store session works over the connection, so it ends first; then the context drops its
  // host, and only then does the connection close.
  s.reset();
  cx->currentHost = nullptr;
  conn.reset();
  core::unsetEnv("HALVEC_DATA_DIR");
}

TEST_F(ItemTest, DatabaseLibraryRemovalThatFailsLeavesEverything) {
  qzpochost host;
  std::unique_ptr<db::Session> conn = libraryDatabase(host);
  ASSERT_TRUE(conn);
  auto loc = common::Location::database("LIB", 1);
  auto h = open(kQzpliCreate, loc);
  ASSERT_NE(h, nullptr) << env.errors().last();
  saveThree(*h);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  // The grants table has lost the columns a grant is found by: deleting the
  // library's grants fails after its items were deleted.
  {
    const db::LibraryTablesAccess store(*conn);
    db::Status drop = conn->execute("DROP TABLE \"SYSTEM\".\"TOOL_ACCESS\"");
    ASSERT_TRUE(drop.ok()) << drop.render();
    drop = conn->execute("CREATE TABLE \"SYSTEM\".\"TOOL_ACCESS\" (PRODUCT VARCHAR2(30))");
    ASSERT_TRUE(drop.ok()) << drop.render();
  }
  // The items are already deleted when the grants fail, so the removal has to roll back as a
  // whole; the reopened library must still hold all three units.
  EXPECT_EQ(qzplilremove(env, *cx, *loc), kQzpliDelete);
  env.errors().clear();
  h = open(kQzpliRead, loc);
  ASSERT_NE(h, nullptr) << env.errors().last();
  expectThree(*h, false);
  ASSERT_EQ(qzpliclose(env, h, false), 0u);
  cx->currentHost = nullptr;
  conn.reset();
  core::unsetEnv("HALVEC_DATA_DIR");
}
