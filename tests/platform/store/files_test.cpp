// Store files: creation, and refusal of files that are no library store
// (other files, other SQLite databases, newer formats, damaged stores).
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store_fixture.h"

using namespace store;
using storetest::StoreTest;

namespace {

// Shared by the tests that need rows: with the single column NAME, each Row holds exactly one
// Value.
const TableDef kTable{"T", "Table", {{"NAME", ColumnType::Text, 0}}};

// Runs statements on a file directly, as another tool would.
void rawSql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  // The message is copied before sqlite3_free releases it, and the database is closed before the
  // result is asserted. ASSERT_EQ returns at once on failure, so asserting earlier would leak the
  // handle and keep the file open.
  std::string text = msg ? msg : "";
  sqlite3_free(msg);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Takes one path through three states: absent, where open gives null; created and filled; and
// created again over committed data. The byte comparison shows that the second create reports
// success without writing.
TEST_F(StoreTest, CreateMakesAStoreOnceAndKeepsAnExistingOne) {
  auto st = Store::file(path());
  EXPECT_EQ(st->open(env, Access::Read), nullptr);
  EXPECT_EQ(takeError(), codes::kNoStore);
  ASSERT_EQ(st->create(env), 0u);
  {
    auto s = st->open(env, Access::Write);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->createTable(env, kTable), 0u);
    ASSERT_EQ(s->insert(env, "T", {}, std::vector<Row>{{Value{std::string("KEPT")}}}), 0u);
    // The row must be committed before the session ends at the closing brace, and the session must
    // end before the bytes are taken, so that the snapshot is a settled file.
    ASSERT_EQ(s->commit(env), 0u);
  }
  std::string before = bytesOf("lib.hvl");
  ASSERT_EQ(st->create(env), 0u);  // an existing store is left as it is
  EXPECT_EQ(bytesOf("lib.hvl"), before);
  // An empty file (a reserved name) becomes a store.
  writeFile("empty.hvl", "");
  EXPECT_EQ(Store::file(path("empty.hvl"))->open(env, Access::Read), nullptr);
  EXPECT_EQ(takeError(), codes::kNotStore);
  ASSERT_EQ(Store::file(path("empty.hvl"))->create(env), 0u);
  EXPECT_NE(Store::file(path("empty.hvl"))->open(env, Access::Read), nullptr);
  // A store cannot be made where no file can be.
  EXPECT_EQ(Store::file(path("no/such/dir.hvl"))->create(env), codes::kCreate);
  EXPECT_EQ(Store::file(dir.string())->create(env), codes::kCreate);
  env.errors().clear();
}

TEST_F(StoreTest, FilesThatAreNoStoreAreRefusedAndLeftAlone) {
  writeFile("text.hvl", "PROCEDURE p IS BEGIN NULL; END;\n");
  // The explicit length 16 keeps the NUL that ends SQLite's signature; without it the string would
  // stop after 15 characters. The signature is then right while the header fields after it are
  // nonsense, so a check of the signature alone would let this file through.
  writeFile("header.hvl", std::string("SQLite format 3\0", 16) + std::string(200, '\x01'));
  std::string garbage;
  // The cast keeps the low byte of i * 37, giving the same 8192 bytes on each run: 0, 37, 74 and
  // so on, wrapping past 255.
  for (int i = 0; i < 8192; ++i) garbage.push_back(static_cast<char>(i * 37));
  writeFile("garbage.hvl", garbage);
  // This one is a sound SQLite database that merely lacks the store's own tables, so the refusal
  // has to come from looking at its contents.
  rawSql(path("other.db"), "CREATE TABLE x(a); INSERT INTO x VALUES(1);");
  for (const char* name : {"text.hvl", "header.hvl", "garbage.hvl", "other.db"}) {
    SCOPED_TRACE(name);
    std::string before = bytesOf(name);
    auto st = Store::file(path(name));
    for (Access a : {Access::Read, Access::Write, Access::WriteIfPossible}) {
      EXPECT_EQ(st->open(env, a), nullptr);
      common::MsgCode c = takeError();
      // Either code will do, because SQLite may reject the bytes itself or read them and find no
      // store.
      EXPECT_TRUE(c == codes::kNotStore || c == codes::kDamaged) << c;
    }
    // Unlike the empty file in the test above, a file with content is never turned into a store by
    // create.
    EXPECT_NE(st->create(env), 0u);
    env.errors().clear();
    EXPECT_EQ(bytesOf(name), before);
  }
  EXPECT_EQ(Store::file(dir.string())->open(env, Access::Read), nullptr);
  EXPECT_EQ(takeError(), codes::kOpen);
}

TEST_F(StoreTest, NewerFormatsAndForeignSchemaObjectsAreRefused) {
  // The session is dropped at once so that the file is closed before it is copied and then changed
  // from outside.
  fresh().reset();
  std::string copy = bytesOf("lib.hvl");
  // Only the format number is raised; the tables stay as they were, so the number alone must cause
  // the refusal.
  rawSql(path(), "UPDATE store_meta SET value = 2 WHERE key = 'format'");
  EXPECT_EQ(open(Access::Read), nullptr);
  EXPECT_EQ(takeError(), codes::kNewerFormat);
  // A trigger slipped into a file would run on our writes: such files are refused.
  writeFile("lib.hvl", copy);
  rawSql(path(),
         "CREATE TABLE spy(a); CREATE TRIGGER t AFTER INSERT ON store_long BEGIN "
         "INSERT INTO spy VALUES(new.data); END;");
  EXPECT_EQ(open(Access::Write), nullptr);
  EXPECT_EQ(takeError(), codes::kNotStore);
}

TEST_F(StoreTest, DamagedStoresFailWithAnErrorAndNoCrash) {
  {
    auto s = fresh();
    ASSERT_EQ(s->createTable(env, kTable), 0u);
    std::vector<Row> rows;
    // 2000 rows of 100 characters make about 200,000 bytes, and the long value below adds 300,000.
    // The store thus spans many pages, and each kind of damage hits real data.
    for (int i = 0; i < 2000; ++i) rows.push_back(Row{Value{std::string(100, 'a' + i % 26)}});
    ASSERT_EQ(s->insert(env, "T", {}, rows), 0u);
    auto id = s->createLong(env, "TOOL_LRAW", 1u);
    ASSERT_TRUE(id);
    ASSERT_EQ(s->writeLong(env, "TOOL_LRAW", 1u, *id, Bytes(300000, 7)), 0u);
    ASSERT_EQ(s->commit(env), 0u);
  }
  const std::string whole = bytesOf("lib.hvl");
  // Guards the cuts below: with a tiny file, half of it or its first 4096 bytes might still be
  // nearly the whole store.
  ASSERT_GT(whole.size(), 100000u);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string scrambled = whole;
  // Starting at 4096 spares the header at the front, so the file still looks like SQLite and the
  // damage shows up deeper in. Every third byte is overwritten with the low byte of its offset.
  for (std::size_t i = 4096; i < scrambled.size(); i += 3) scrambled[i] = static_cast<char>(i);
  const std::vector<Damage> damages = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"cut to one page", whole.substr(0, 4096)},
      {"cut inside the header", whole.substr(0, 50)},
      {"pages scrambled", scrambled},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    writeFile("lib.hvl", d.bytes);
    // Either the open refuses the file, or reading it reports the damage.
    auto s = open(Access::Read);
    bool failed = s == nullptr;
    if (s) {
      std::vector<Row> rows;
      Bytes b;
      // The long value is read only when the select did not fail, so damage that misses the
      // table's rows can still be caught there. One failure of the two is enough.
      failed = s->select(env, "T", {}, Condition{}, rows) == Outcome::Failed ||
               s->readLong(env, "TOOL_LRAW", 1u, 1u, b) != 0;
    }
    EXPECT_TRUE(failed);
    common::MsgCode c = env.errors().last();
    // The exact code depends on where the damage is met, so only the name it decodes to is fixed.
    EXPECT_EQ(common::decode(c).name(), "strlb");
    env.errors().clear();
  }
}

}  // namespace
