// Libraries in a database: the library tables in the user's schema through
// the database client, new libraries numbered by TOOL_MODID, the module row
// lock, and the store contract (bound values, rollback, long fields).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/env.h"
#include "core/environment.h"
#include "db/library_tables.h"
#include "db/secret.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "store/codes.h"
#include "units/qzpli.h"
#include "units/qzpliat.h"
#include "units/qzplidb.h"
#include "units/qzpliitem.h"

using namespace qz;
namespace fs = std::filesystem;
using store::Row;
using store::Value;

namespace {

// Gives each test a data directory of its own and a logged-on connection, reached by the library
// code through cx.currentHost. Teardown runs the other way round: the context lets go of the host,
// the session ends, and only then is the directory deleted.
class DbLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "qzplidb-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters, so it needs a writable string, and
    // the path is taken from it afterwards.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    // Has to come before the logon, so that the session starts with this directory in place.
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, conn).ok());
    host.session = conn.get();
    cx.currentHost = &host;  // the database carries the library tables
  }
  void TearDown() override {
    // The host holds a plain pointer to the session, so the context is detached before the session
    // is destroyed.
    cx.currentHost = nullptr;
    conn.reset();
    core::unsetEnv("HALVEC_DATA_DIR");
    fs::remove_all(dir);
  }
  // Takes the context as an argument so that a test can open a library as a second user or without
  // a connection.
  std::unique_ptr<qzpli> open(qzpcx& c, std::uint32_t mode, const std::string& name) {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = mode;
    a.location = common::Location::database(name, 1);
    a.name = name;
    return qzpliopen(env, &c, a);
  }
  // Flushes before closing, so the library is stored and another handle or session can find it.
  void create(const std::string& name) {
    auto h = open(cx, kQzpliCreate, name);
    ASSERT_NE(h, nullptr) << env.errors().last();
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  }

  fs::path dir;
  common::Env env;
  qzpcx cx{env};
  std::unique_ptr<db::Session> conn;
  qzpochost host;
};

}  // namespace

TEST_F(DbLibraryTest, NewLibrariesAreNumberedAndKeptInTheSchema) {
  create("FIRST");
  create("SECOND");
  auto h = open(cx, kQzpliRead, "SECOND");
  ASSERT_NE(h, nullptr) << env.errors().last();
  // Ids are handed out in order of creation: FIRST has 1 and SECOND has 2.
  EXPECT_EQ(h->row.modid, 2u);
  EXPECT_EQ(h->row.owner, conn->user());
  EXPECT_EQ(h->row.modname, "SECOND");
  // A blank and not an empty text, because this store reads an empty text back as absent.
  EXPECT_EQ(h->row.creator, " ");
  ASSERT_EQ(qzpliclose(env, h, false), 0u);
  // A second create of one name is refused; an unknown name is not found.
  EXPECT_EQ(open(cx, kQzpliCreate, "FIRST"), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpliExists);
  EXPECT_EQ(open(cx, kQzpliRead, "THIRD"), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpliNotFound);
  env.errors().clear();
  // Renaming to a name in use is refused; to a free one it works.
  h = open(cx, kQzpliWrite, "FIRST");
  ASSERT_NE(h, nullptr) << env.errors().last();
  qzpliattrs rn;
  rn.mask = kQzpliName;
  rn.name = "SECOND";
  // The refusal leaves the handle open and usable, as the next rename on it succeeds.
  EXPECT_EQ(qzpliset(env, &cx, h.get(), rn), kQzpliNameTaken);
  rn.name = "RENAMED";
  EXPECT_EQ(qzpliset(env, &cx, h.get(), rn), 0u);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  env.errors().clear();
  EXPECT_NE(open(cx, kQzpliRead, "RENAMED"), nullptr);
  // The old name must be gone, which shows that the rename changed the row and did not add a
  // second one.
  EXPECT_EQ(open(cx, kQzpliRead, "FIRST"), nullptr);
  env.errors().clear();
  // Without a connection there is no database library.
  qzpcx bare(env);
  EXPECT_EQ(open(bare, kQzpliRead, "SECOND"), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpliNoDatabase);
}

TEST_F(DbLibraryTest, SecondWriterFailsAtOnceOnTheRowLock) {
  create("LOCKED");
  // Opening for writing locks the module row, and the handle is kept open so that the lock is
  // still held when the second session tries.
  auto first = open(cx, kQzpliWrite, "LOCKED");
  ASSERT_NE(first, nullptr) << env.errors().last();
  std::unique_ptr<db::Session> other;
  // The lock can only be tested between two sessions, so the second context gets a connection of
  // its own.
  ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, other).ok());
  other->setLockTimeout(60000);  // NOWAIT must not wait for this
  qzpochost otherHost{other.get()};
  qzpcx otherCx(env);
  otherCx.currentHost = &otherHost;
  auto second = open(otherCx, kQzpliWrite, "LOCKED");
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(env.errors().last(), kQzpliLock);
  env.errors().clear();
  // Readers are not kept out.
  EXPECT_NE(open(otherCx, kQzpliRead, "LOCKED"), nullptr);
  otherCx.currentHost = nullptr;
  ASSERT_EQ(qzpliclose(env, first, false), 0u);
}

TEST_F(DbLibraryTest, StoreKeepsBytesBindsValuesAndRollsBack) {
  store::Store st(qzplidbbackend(*conn));
  auto s = st.open(env, store::Access::Write);
  ASSERT_NE(s, nullptr);
  // The quotes, the line break and the zero byte must come back as plain data. The length is given
  // because a constructor without it would stop at the zero byte. The text has 29 characters, and
  // the 30th is the literal's own closing zero.
  const std::string hostile("x'); DELETE FROM \"T\"; --\n\0end", 30);
  Row row{std::string(kProduct), hostile, Value{7u}, std::string("G")};
  ASSERT_EQ(s->insert(env, kAccessTable, {}, std::vector<Row>{row}), 0u);
  std::vector<Row> found;
  store::Condition c;
  // The same text is used as a search value, so conditions are checked for binding as well as
  // inserts.
  c.add("OWNER", hostile);
  ASSERT_EQ(s->select(env, kAccessTable, {}, c, found), store::Outcome::Done);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], row);
  ASSERT_EQ(s->rollback(env), 0u);
  // The row was visible to its own session before the rollback and must be gone after it.
  EXPECT_EQ(s->select(env, kAccessTable, {}, store::Condition{}, found), store::Outcome::NoRows);
  // Table descriptions read back as written.
  EXPECT_EQ(s->table(env, kModuleTable), qzplimoduledef());
  // A table name with a double quote in it is refused outright.
  store::TableDef bad{"X\"Y", "", {{"A", store::ColumnType::Text, 0}}};
  EXPECT_EQ(s->createTable(env, bad), store::codes::kBadTable);
  env.errors().clear();

  // Long fields: ids never given twice, contents replaced whole.
  auto a = s->createLong(env, kLongTable, 5);
  auto b = s->createLong(env, kLongTable, 5);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, 1u);
  EXPECT_EQ(*b, 2u);
  // Zero bytes in the first and last place show that the length is stored and not worked out from
  // the content.
  const store::Bytes bytes{0, 1, 2, 0xff, 0};
  ASSERT_EQ(s->writeLong(env, kLongTable, 5, *a, bytes), 0u);
  store::Bytes back;
  ASSERT_EQ(s->readLong(env, kLongTable, 5, *a, back), 0u);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(s->longLength(env, kLongTable, 5, *a), 5u);
  ASSERT_EQ(s->deleteLong(env, kLongTable, 5, *a), 0u);
  // Reading a deleted field is an error, not an empty result.
  EXPECT_EQ(s->readLong(env, kLongTable, 5, *a, back), store::codes::kNoLongField);
  env.errors().clear();
  auto c3 = s->createLong(env, kLongTable, 5);
  ASSERT_TRUE(c3);
  // Id 1 is free again after the delete, yet the next field gets 3, so an old reference cannot end
  // up at a new field.
  EXPECT_EQ(*c3, 3u);
  // A long field of several megabytes, every byte value, comes back exact.
  store::Bytes big(10u << 20);
  // The multiplier is odd, so every run of 256 bytes holds each value once. The shifted part
  // changes every 512 bytes: position 0 gives 0 and position 512 gives 1. A block stored twice or
  // out of place would therefore show, as the pattern repeats only after 131072 bytes.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>((i * 131u) ^ (i >> 9));
  ASSERT_EQ(s->writeLong(env, kLongTable, 5, *c3, big), 0u);
  ASSERT_EQ(s->readLong(env, kLongTable, 5, *c3, back), 0u);
  EXPECT_TRUE(back == big);
  EXPECT_EQ(s->longLength(env, kLongTable, 5, *c3), big.size());
}

TEST_F(DbLibraryTest, AddedColumnsTakeValuesAndEmptyTextsReadAsAbsent) {
  store::Store st(qzplidbbackend(*conn));
  auto s = st.open(env, store::Access::Write);
  ASSERT_NE(s, nullptr);
  store::TableDef t{"EXTRA", "", {{"A", store::ColumnType::Text, 0}}};
  ASSERT_EQ(s->createTable(env, t), 0u) << env.errors().last();
  // Stored before the columns are added, to see what an existing row holds in them afterwards.
  ASSERT_EQ(s->insert(env, "EXTRA", {}, std::vector<Row>{{std::string("one")}}), 0u);
  const std::vector<store::Column> added{{"N", store::ColumnType::Number, 4},
                                         {"D", store::ColumnType::Date, 7}};
  ASSERT_EQ(s->addColumns(env, "EXTRA", added), 0u) << env.errors().last();
  const store::DateBytes day{120, 126, 1, 2, 1, 1, 1};
  // The number is the largest that fits in 32 bits without a sign, so passing it through a signed
  // type would spoil it.
  ASSERT_EQ(s->insert(env, "EXTRA", {}, std::vector<Row>{{std::string(), Value{4294967295u}, day}}),
            0u);
  std::vector<Row> found;
  ASSERT_EQ(s->select(env, "EXTRA", {}, store::Condition{}, found), store::Outcome::Done);
  // Rows in insertion order; the old row has no values in the new columns.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (Row{std::string("one"), Value{}, Value{}}));
  // The text went in empty and comes back as an absent value, so callers cannot tell the two apart
  // in this store.
  EXPECT_EQ(found[1], (Row{Value{}, Value{4294967295u}, day}));
  // An empty text is looked for as an absent one.
  store::Condition empty;
  empty.add("A", std::string());
  ASSERT_EQ(s->select(env, "EXTRA", {}, empty, found), store::Outcome::Done);
  ASSERT_EQ(found.size(), 1u);
  // Only the second row has this number, so it tells which of the two rows matched.
  EXPECT_EQ(std::get<std::uint32_t>(found[0][1]), 4294967295u);
  EXPECT_EQ(s->table(env, "EXTRA")->columns.size(), 3u);
}

TEST_F(DbLibraryTest, GrantsThroughTheDatabaseStore) {
  create("SHARED");
  store::Store st(qzplidbbackend(*conn));
  // The grant is made on behalf of the owner of the library, here the user of the connection.
  ASSERT_EQ(qzpligrant(env, st, conn->user(), "SHARED", "BOB"), 0u) << env.errors().last();
  auto list = qzpliglist(env, st, conn->user(), "SHARED");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, std::vector<std::string>{"BOB"});
  // The library exists, but not under this owner, and the answer is the same as for an unknown
  // name.
  EXPECT_EQ(qzpligrant(env, st, "SOMEONE", "SHARED", "BOB"), kQzpliDbNotFound);
  env.errors().clear();
}

TEST_F(DbLibraryTest, AnotherUsersLibraryOpensOnlyForReadingAndOnlyWhenGranted) {
  create("MINE");
  ASSERT_TRUE(conn->createUser("SCOTT", db::Secret("tiger")).ok());
  // A new user cannot log on without this privilege, and the test needs a real second session.
  ASSERT_TRUE(conn->grantSystemPrivilege("CREATE SESSION", "SCOTT", false).ok());
  std::unique_ptr<db::Session> scott;
  ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, scott).ok());
  qzpochost scottHost{scott.get()};
  qzpcx scottCx(env);
  scottCx.currentHost = &scottHost;
  // This store works through the owner's connection, so grants and revokes below act for the
  // owner.
  store::Store st(qzplidbbackend(*conn));
  auto expectRefused = [&](std::uint32_t mode) {
    EXPECT_EQ(open(scottCx, mode, "MINE"), nullptr) << mode;
    // The refusal has its own code, so a library that exists but is closed to the user differs
    // from one that is not found.
    EXPECT_EQ(env.errors().last(), kQzpliNoAccess);
    env.errors().clear();
  };
  expectRefused(kQzpliRead);
  expectRefused(kQzpliWrite);
  // Granted: read, never written; revoked: refused again.
  ASSERT_EQ(qzpligrant(env, st, conn->user(), "MINE", "SCOTT"), 0u) << env.errors().last();
  auto h = open(scottCx, kQzpliRead, "MINE");
  ASSERT_NE(h, nullptr) << env.errors().last();
  ASSERT_EQ(qzpliclose(env, h, false), 0u);
  expectRefused(kQzpliWrite);
  // Checked while the read grant is still in force: being allowed to read must not allow removing
  // the library.
  EXPECT_EQ(qzplilremove(env, scottCx, *common::Location::database("MINE", 1)), kQzpliNoAccess);
  env.errors().clear();
  ASSERT_EQ(qzplirvoke(env, st, conn->user(), "MINE", "SCOTT"), 0u) << env.errors().last();
  expectRefused(kQzpliRead);
  // A revoke of what is not granted fails.
  EXPECT_EQ(qzplirvoke(env, st, conn->user(), "MINE", "SCOTT"), kQzpliDelete);
  env.errors().clear();
  scottCx.currentHost = nullptr;
}

// A grant row its library's owner did not make (one a user wrote himself
// while the library tables were open to user SQL) grants nothing.
TEST_F(DbLibraryTest, OnlyTheOwnersGrantsOpenALibrary) {
  // The library belongs to the first connection's user, so SCOTT starts without any right to it.
  create("MINE");
  ASSERT_TRUE(conn->createUser("SCOTT", db::Secret("tiger")).ok());
  ASSERT_TRUE(conn->grantSystemPrivilege("CREATE SESSION", "SCOTT", false).ok());
  std::unique_ptr<db::Session> scott;
  ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, scott).ok());
  qzpochost scottHost{scott.get()};
  qzpcx scottCx(env);
  scottCx.currentHost = &scottHost;
  {
    // Opens the library tables to this session's SQL; the enclosing block keeps it to the one
    // insert and its commit.
    const db::LibraryTablesAccess store(*scott);
    // Differs from a real grant only in the owner column, which names SCOTT instead of the
    // library's owner. The module id and the user granted to are the ones a real grant would have.
    ASSERT_TRUE(scott->execute("INSERT INTO system.tool_access SELECT 'Halvec QZ', 'SCOTT', modid, 'SCOTT' "
                               "FROM system.tool_module WHERE modname = 'MINE'").ok());
    // Committed so that the row is stored for good and the refusal below cannot be due to a
    // pending insert.
    ASSERT_TRUE(scott->commit().ok());
  }
  EXPECT_EQ(open(scottCx, kQzpliRead, "MINE"), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpliNoAccess);
  env.errors().clear();
  store::Store st(qzplidbbackend(*conn));
  // The owner's grant works while the other row is still in the table, so that row neither opens
  // the library nor gets in the way.
  ASSERT_EQ(qzpligrant(env, st, conn->user(), "MINE", "SCOTT"), 0u) << env.errors().last();
  auto h = open(scottCx, kQzpliRead, "MINE");
  ASSERT_NE(h, nullptr) << env.errors().last();
  ASSERT_EQ(qzpliclose(env, h, false), 0u);
  scottCx.currentHost = nullptr;
}
