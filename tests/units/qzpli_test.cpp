// Library storage: the rows a new library file holds, reopening, the
// version gate, renaming, flushes, and the faults a rewrite must not cause.
#include <variant>

#include "foundation/qzvge.h"
#include "library_fixture.h"
#include "units/qzpliat.h"
#include "units/qzplilock.h"
#include "units/qzplitab.h"

using namespace qz;
using libtest::LibraryTest;
using store::Row;
using store::Value;
namespace fs = std::filesystem;

namespace {

Value text(const char* t) { return Value{std::string(t)}; }
Value num(std::uint32_t n) { return Value{n}; }

// Replaces the module row's columns named in `changes` directly in the file.
void patchModule(common::Env& env, store::Session& s,
                 std::initializer_list<std::pair<const char*, Value>> changes) {
  std::vector<Row> rows;
  // An empty condition selects every row. Anything but Done stops here, so rows.front() below has
  // a row to return.
  ASSERT_EQ(s.select(env, kModuleTable, {}, store::Condition{}, rows), store::Outcome::Done);
  auto def = s.table(env, kModuleTable);
  Row r = rows.front();
  // Columns are looked up by name in the stored definition, so a column added to the file by a
  // test can be patched too. A name that is not in the table must not be passed, as the result of
  // find is used unchecked.
  for (auto& [col, v] : changes) r[*def->find(col)] = v;
  // The row is replaced by a delete and an insert, and the commit makes both visible to the next
  // open together.
  ASSERT_EQ(s.remove(env, kModuleTable, store::Condition{}), store::Outcome::Done);
  ASSERT_EQ(s.insert(env, kModuleTable, {}, std::vector<Row>{r}), 0u);
  ASSERT_EQ(s.commit(env), 0u);
}

}  // namespace

TEST_F(LibraryTest, NewLibraryFileHoldsTheTablesAndTheModuleRowExactly) {
  // The two clock readings bracket the creation, so the dates in the row can be checked as a range
  // without knowing their exact value.
  store::DateBytes before = qzplinow();
  makeLibrary();
  store::DateBytes after = qzplinow();

  auto s = session(store::Access::Read);
  for (const store::TableDef* def : {&qzplimoduledef(), &qzpliitemdef(), &qzpliatdef()}) {
    auto stored = s->table(env, def->name);
    ASSERT_TRUE(stored) << def->name;
    // Compares the definition read back from the file with the one in the program, so a change to
    // either side of the stored layout shows here.
    EXPECT_EQ(*stored, *def) << def->name;
  }
  EXPECT_EQ(qzplimoduledef().description, "Tools Modules");
  EXPECT_EQ(qzpliitemdef().description, "Tools HALVEC");
  EXPECT_EQ(qzpliatdef().description, "QZ Attached Libs");

  auto mod = rows(kModuleTable);
  ASSERT_EQ(mod.size(), 1u);
  auto row = qzplimodule::fromRow(mod[0]);
  ASSERT_TRUE(row);
  qzplimodule want;
  want.product = "Halvec QZ";
  want.modtype = "Halvec Library";
  want.owner = "ZORBIN";
  want.modname = "MYLIB";
  want.modid = 100865;
  // These columns hold one blank, not an empty text; the comparison below would tell the two
  // apart.
  want.creator = want.modifier = want.copyright = want.reqRole = " ";
  want.qzVer = qzvget(env).packed;
  // Both dates are copied from the row under test so that the whole-row comparison can pass; their
  // values are checked on their own further down.
  want.createDate = row->createDate;
  want.modDate = row->modDate;
  EXPECT_EQ(*row, want);
  EXPECT_GE(row->createDate, before);
  EXPECT_LE(row->modDate, after);
  EXPECT_LE(row->createDate, row->modDate);
  // A new library must pass the write gate itself, or it could not be opened for writing after its
  // creation.
  EXPECT_GE(want.qzVer, kMinWritableVersion);
  EXPECT_TRUE(rows(kItemTable).empty());
  EXPECT_TRUE(rows(kAttachedTable).empty());
}

TEST_F(LibraryTest, ReopenFindsTheOneLibraryOfTheFileByAnyName) {
  makeLibrary();
  // The file was made with the name MYLIB, yet any name opens it, and the handle reports the name
  // it was asked for.
  auto h = open(kQzpliRead, "SOMETHING ELSE");
  ASSERT_NE(h, nullptr);
  qzpliattrs a;
  a.mask = kQzpliName | kQzpliVersion | kQzpliMode | kQzpliCreateDate;
  ASSERT_EQ(qzpliget(env, h.get(), a), 0u);
  EXPECT_EQ(a.name, "SOMETHING ELSE");
  // The length counts characters without a terminator: 9 for the first word, 1 for the space and 4
  // for the last word make 14.
  EXPECT_EQ(a.nameLength, 14u);
  EXPECT_EQ(a.modVer, 0u);
  EXPECT_EQ(a.mode, kQzpliRead);
  EXPECT_EQ(h->row.modid, kFileModId);
  EXPECT_EQ(h->row.owner, "ZORBIN");
  EXPECT_EQ(h->row.createDate, qzplimodule::fromRow(rows(kModuleTable)[0])->createDate);
  // A read handle's flush does nothing.
  std::string bytes = bytesOf();
  // The bytes were taken before this call, so even a rewrite with the same content would show if
  // it changed a date.
  EXPECT_EQ(qzplifrc(env, h.get()), 0u);
  EXPECT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_EQ(bytesOf(), bytes);
}

TEST_F(LibraryTest, OpenErrors) {
  // Missing file, existing library, no name for a new one, no descriptor.
  EXPECT_EQ(open(kQzpliRead), nullptr);
  EXPECT_EQ(takeError(), kQzpliNotFound);
  makeLibrary();
  std::string bytes = bytesOf();
  // Creating over an existing library must fail before the file is touched, hence the byte
  // comparison.
  EXPECT_EQ(open(kQzpliCreate), nullptr);
  EXPECT_EQ(takeError(), kQzpliExists);
  EXPECT_EQ(bytesOf(), bytes);
  // The name is checked before a file is left behind: new.hvl is absent from the directory listing
  // at the end of the test.
  EXPECT_EQ(open(kQzpliCreate, "", "new.hvl"), nullptr);
  EXPECT_EQ(takeError(), kQzpliNoName);
  // An empty mask gives no location. That counts as nothing to open, so the result is null and the
  // error stack stays empty.
  qzpliattrs none;
  EXPECT_EQ(qzpliopen(env, &cx, none), nullptr);
  EXPECT_EQ(env.errors().count(), 0);
  // A library store without library tables.
  auto st = store::Store::file(path("bare.hvl"));
  // This makes a valid store that has none of the library tables, which must be told apart from a
  // missing file.
  ASSERT_EQ(st->create(env), 0u);
  EXPECT_EQ(open(kQzpliRead, "X", "bare.hvl"), nullptr);
  EXPECT_EQ(takeError(), kQzpliNoTables);
  EXPECT_EQ(files(), (std::vector<std::string>{"bare.hvl", "lib.hvl"}));
}

// The gate applies to writing alone; a library of any of these versions still opens for reading.
TEST_F(LibraryTest, VersionGateRefusesWritingOlderLibrariesOnly) {
  struct Case {
    std::uint32_t version;
    bool writable;
  } cases[] = {{0x01005FFF, false}, {0x01006000, true}, {0, false}};
  for (const Case& c : cases) {
    makeLibrary();
    {
      // The session is confined to its own block so that it has ended before the library is opened
      // for writing.
      auto s = session(store::Access::Write);
      patchModule(env, *s, {{"QZ_VER", num(c.version)}});
    }
    auto w = open(kQzpliWrite);
    EXPECT_EQ(w != nullptr, c.writable) << std::hex << c.version;
    if (!w) {
      EXPECT_EQ(takeError(), kQzpliTooOld);
    }
    // When the open was refused w is null here, and closing a null handle must succeed.
    EXPECT_EQ(qzpliclose(env, w, false), 0u);
    auto r = open(kQzpliRead);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(qzpliclose(env, r, false), 0u);
    EXPECT_EQ(files(), std::vector<std::string>{"lib.hvl"});  // no working copy left
    // The next round calls makeLibrary again, and a create is refused while the file exists.
    fs::remove(path());
  }
}

TEST_F(LibraryTest, ReadWriteOpenFallsBackToReadingWhenTheStoreRefusesWrites) {
  makeLibrary();
  injectFaults();
  faults->refuseWrite = true;
  // Asking for both modes permits the fallback. The handle then carries the if-possible bit in
  // place of the write bit, which is how a caller learns that it may only read.
  auto h = open(kQzpliRead | kQzpliWrite);
  ASSERT_NE(h, nullptr) << env.errors().last();
  EXPECT_EQ(h->mode, kQzpliRead | kQzpliWriteIfPossible);
  env.errors().clear();
  qzpliattrs a;
  a.mask = kQzpliDecoding;
  // The if-possible bit must not count as permission to write, so setting an attribute is refused.
  EXPECT_EQ(qzpliset(env, &cx, h.get(), a), kQzpliNotWritable);
  // Closing with the save argument true must also work on the handle that fell back, leaving no
  // working copy beside the library.
  EXPECT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_EQ(files(), std::vector<std::string>{"lib.hvl"});
}

TEST_F(LibraryTest, RewriteKeepsColumnsOtherToolsWrote) {
  makeLibrary();
  {
    auto s = session(store::Access::Write);
    // This column is not in qzplimoduledef, so a rewrite that built the row from the known columns
    // alone would lose its value.
    const store::Column extra{"OTHER_TOOL", store::ColumnType::Text, 0};
    ASSERT_EQ(s->addColumns(env, kModuleTable, std::span<const store::Column>(&extra, 1)), 0u);
    patchModule(env, *s,
                {{"CREATOR", text("ann")}, {"MODIFIER", text("bob")}, {"COPYRIGHT", text("(c) x")},
                 {"REQ_ROLE", text("DEV")}, {"NEB_VER", num(3)}, {"NEXT_ITEMID", num(9)},
                 {"CREATE_VER", num(4)}, {"DWU_VER", num(5)}, {"GRESK_VER", num(6)},
                 {"MOD_VER", num(41)}, {"OTHER_TOOL", text("kept")}});
  }
  // Taken after the patch, so it is the exact row that the handle loads.
  auto before = rows(kModuleTable)[0];
  auto h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr) << env.errors().last();
  // Raises MOD_VER from 41 to 42 in the handle; the flush that follows writes the module row.
  ASSERT_EQ(qzpli39incver(env, &cx, *h), 0u);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  auto after = rows(kModuleTable);
  ASSERT_EQ(after.size(), 1u);
  auto def = session(store::Access::Read)->table(env, kModuleTable);
  // Walks the stored definition, not the built-in one, so the added column is compared as well.
  // Only MOD_VER and MOD_DATE may differ, and the date may stay equal when both writes fall within
  // one clock tick.
  for (std::size_t i = 0; i < def->columns.size(); ++i) {
    const std::string& col = def->columns[i].name;
    if (col == "MOD_VER") EXPECT_EQ(after[0][i], num(42));
    else if (col == "MOD_DATE") EXPECT_GE(std::get<store::DateBytes>(after[0][i]),
                                          std::get<store::DateBytes>(before[i]));
    else EXPECT_EQ(after[0][i], before[i]) << col;
  }
}

TEST_F(LibraryTest, FailedRewriteRollsBackAndReloadsTheHandle) {
  makeLibrary();
  {
    auto s = session(store::Access::Write);
    // These two rows are committed before the handle is opened, so they are the state that a
    // rollback has to bring back.
    std::vector<Row> items{
        qzpliitemrow{kFileModId, "P1", 0x80, "ZORBIN", kFileItemId, 1}.toRow(),
        qzpliitemrow{kFileModId, "P2", 0x80, "ZORBIN", kFileItemId, 2}.toRow()};
    ASSERT_EQ(s->insert(env, kItemTable, {}, items), 0u);
    ASSERT_EQ(s->commit(env), 0u);
  }
  injectFaults();
  auto h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr) << env.errors().last();
  ASSERT_EQ(h->items.size(), 2u);
  EXPECT_EQ(h->items[0].name, "P2");  // reverse order of the rows
  // Uncommitted work the handle knows of: a new item row and an attached row.
  Row p3 = qzpliitemrow{kFileModId, "P3", 0x80, "ZORBIN", kFileItemId, 3}.toRow();
  // The row goes in through the handle's own session and the list is changed by hand to match, so
  // the session and the memory both hold work that is not yet committed.
  ASSERT_EQ(h->session->insert(env, kItemTable, {}, std::vector<Row>{p3}), 0u);
  h->items.insert(h->items.begin(), qzplic{"P3", 0x80, kFileItemId, 3});
  qzpliat lib;
  lib.libname = "OTHER.hvl";
  lib.location = "FILESYSTEM";
  ASSERT_EQ(qzpliatinsert(env, *h, lib, 1), 0u);
  h->attached.push_back(lib);

  // The module row's insert fails after its delete went through.
  faults->failInsert = 1;
  EXPECT_EQ(qzplifrc(env, h.get()), kQzpliInsert);
  env.errors().clear();
  // Rolling back the store alone would leave P3 in the list. The handle has to be read again from
  // the committed rows, which gives P2 and P1 and no attached library.
  ASSERT_EQ(h->items.size(), 2u);
  EXPECT_EQ(h->items[0].name, "P2");
  EXPECT_TRUE(h->attached.empty());
  // The session holds the committed state again: flushing now commits a
  // library that still has its module row.
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_EQ(rows(kModuleTable).size(), 1u);
  EXPECT_EQ(rows(kItemTable).size(), 2u);
  EXPECT_TRUE(rows(kAttachedTable).empty());
  auto again = open(kQzpliRead);
  EXPECT_NE(again, nullptr);
}

TEST_F(LibraryTest, AttachedRowsWithoutLocationReadAsFilesInItemIdOrder) {
  makeLibrary();
  {
    auto s = session(store::Access::Write);
    // Deleting from an empty table gives NoRows, an outcome of its own and not a failure.
    ASSERT_EQ(s->remove(env, kAttachedTable, store::Condition{}), store::Outcome::NoRows);
    // Another tool's older table: no LOCATION column.
    auto def = s->table(env, kAttachedTable);
    ASSERT_TRUE(def);
  }
  // Rebuild the file's attached table in the older form.
  {
    auto s = session(store::Access::Write, "old.hvl");
    // Opening a session does not create a file, so a missing one gives null and leaves an error,
    // which is cleared to keep it out of later checks.
    EXPECT_EQ(s, nullptr);
    env.errors().clear();
    auto st = store::Store::file(path("old.hvl"));
    ASSERT_EQ(st->create(env), 0u);
    auto w = st->open(env, store::Access::Write);
    ASSERT_EQ(w->createTable(env, qzplimoduledef()), 0u);
    ASSERT_EQ(w->createTable(env, qzpliitemdef()), 0u);
    ASSERT_EQ(w->createTable(env, qzpliatolddef()), 0u);
    // The module row is copied from lib.hvl, so the new file has the same module id and owner, and
    // the rows below that carry kFileModId belong to it.
    qzplimodule m = qzplimodule::fromRow(rows(kModuleTable)[0]).value();
    ASSERT_EQ(w->insert(env, kModuleTable, {}, std::vector<Row>{m.toRow()}), 0u);
    // The rows are stored in the order 3, 1, 2 to show that loading sorts by item id. The last row
    // carries module id 7 and must be left out, which is why three are expected from four.
    std::vector<Row> at{{num(kFileModId), text("x"), text("C.hvl"), num(3)},
                        {num(kFileModId), text("x"), text("A.hvl"), num(1)},
                        {num(kFileModId), text("x"), text("B.hvl"), num(2)},
                        {num(7), text("x"), text("NOT MINE"), num(1)}};
    ASSERT_EQ(w->insert(env, kAttachedTable, {}, at), 0u);
    ASSERT_EQ(w->commit(env), 0u);
  }
  auto h = open(kQzpliRead, "OLD", "old.hvl");
  ASSERT_NE(h, nullptr) << env.errors().last();
  ASSERT_EQ(h->attached.size(), 3u);
  const char* names[] = {"A.hvl", "B.hvl", "C.hvl"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h->attached[i].libname, names[i]);
    EXPECT_EQ(h->attached[i].itemid, i + 1);
    // The rows say x, but the handle reports the owner from the library's module row.
    EXPECT_EQ(h->attached[i].owner, "ZORBIN");
    // The older table has no such column, so the value is the default that loading fills in.
    EXPECT_EQ(h->attached[i].location, "FILESYSTEM");
  }
}

TEST_F(LibraryTest, RenameIsRefusedForFilesAndChecksNamesInDatabases) {
  makeLibrary();
  auto f = open(kQzpliWrite);
  ASSERT_NE(f, nullptr);
  qzpliattrs rn;
  rn.mask = kQzpliName;
  rn.name = "NEW";
  // A file library goes by the name given at open, so there is no stored name to change and the
  // request is refused, even on a write handle.
  EXPECT_EQ(qzpliset(env, &cx, f.get(), rn), kQzpliFileRefused);
  env.errors().clear();
  EXPECT_EQ(qzpliclose(env, f, false), 0u);

  // A database schema's tables, reached through a session given with the
  // location (user SCOTT; two libraries of his, one of ALICE).
  auto st = store::Store::file(path("schema.db"));
  ASSERT_EQ(st->create(env), 0u);
  std::shared_ptr<store::Session> db = st->open(env, store::Access::Write);
  for (auto* def : {&qzplimoduledef(), &qzpliitemdef(), &qzpliatdef()})
    ASSERT_EQ(db->createTable(env, *def), 0u);
  auto lib = [](const char* owner, const char* name, std::uint32_t id) {
    qzplimodule m;
    m.product = "Halvec QZ";
    m.modtype = "Halvec Library";
    m.owner = owner;
    m.modname = name;
    m.modid = id;
    m.creator = "tool";
    // The lowest version that may still be written, so the write open below gets past the version
    // gate.
    m.qzVer = kMinWritableVersion;
    return m.toRow();
  };
  ASSERT_EQ(db->insert(env, kModuleTable, {},
                       std::vector<Row>{lib("SCOTT", "ONE", 11), lib("SCOTT", "TWO", 12),
                                        lib("ALICE", "THREE", 13)}),
            0u);
  // The schema holds libraries of two users; this owner decides whose names are searched on open
  // and on rename.
  db->setOwner("SCOTT");
  auto loc = common::Location::database("ONE", 1);
  // Handing over the session makes the open use it instead of making a connection of its own.
  loc->storeSession = db;
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = loc;
  a.name = "ONE";
  auto h = qzpliopen(env, &cx, a);
  ASSERT_NE(h, nullptr) << env.errors().last();
  // The id 11 shows that the open picked the row by owner and name, not simply the first library
  // as with a file.
  EXPECT_EQ(h->row.modid, 11u);
  EXPECT_EQ(h->row.creator, "tool");

  rn.name = "TWO";
  EXPECT_EQ(qzpliset(env, &cx, h.get(), rn), kQzpliNameTaken);
  env.errors().clear();
  // A refused rename must leave the handle's name as it was, or the memory and the row would
  // disagree.
  EXPECT_EQ(h->name(), "ONE");
  rn.name = "THREE";  // ALICE's name is free for SCOTT
  ASSERT_EQ(qzpliset(env, &cx, h.get(), rn), 0u);
  EXPECT_EQ(h->name(), "THREE");
  std::vector<Row> found;
  store::Condition c;
  c.add("OWNER", "SCOTT");
  // Reads through the same session that the handle writes to, so the renamed row is seen without a
  // commit by the test.
  ASSERT_EQ(db->select(env, kModuleTable, {}, c, found), store::Outcome::Done);
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::string> names;
  for (auto& r : found) names.push_back(*qzplitext(r[3]));
  // Row order is not part of what is checked, as a rewritten row may move to another place in the
  // table.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"THREE", "TWO"}));
  // The given session is the caller's: flush leaves it alone, close keeps it open.
  EXPECT_EQ(qzplifrc(env, h.get()), 0u);
  EXPECT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_TRUE(db->isOpen());
}

namespace {

// Records what a library hands to a host's output.
class RecordingOutput : public store::RowOutput {
 public:
  common::MsgCode defineTable(common::Env&, const store::TableDef& t) override {
    tables.push_back(t.name);
    return 0;
  }
  common::MsgCode writeRow(common::Env&, std::string_view table, std::span<const store::Column>,
                           const Row& row) override {
    // Both arguments are borrowed for the length of the call, so the name and the row are copied.
    rows.emplace_back(std::string(table), row);
    return 0;
  }
  // Accepts long fields without keeping them, since no check here looks at one.
  common::MsgCode writeLong(common::Env&, std::string_view, std::uint32_t, std::uint32_t,
                            store::ByteView) override {
    return 0;
  }
  std::vector<std::string> tables;
  std::vector<std::pair<std::string, Row>> rows;
};

}  // namespace

TEST_F(LibraryTest, OutputTakesTablesAndRowsInPlaceOfTheStore) {
  RecordingOutput out;
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName | kQzpliOutput;
  a.mode = kQzpliCreate;
  a.location = common::Location::file(path());
  a.name = "OUT";
  a.output = &out;
  auto h = qzpliopen(env, &cx, a);
  ASSERT_NE(h, nullptr) << env.errors().last();
  EXPECT_EQ(out.tables, (std::vector<std::string>{"TOOL_MODULE", "TOOL_HALVEC", "QZ_ATTACHED_LIBS"}));
  // The module row is handed over during the open, before any flush.
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].first, "TOOL_MODULE");
  EXPECT_EQ(qzplimodule::fromRow(out.rows[0].second)->modname, "OUT");
  // The module id, owner and item id are left blank here on purpose. The row handed out takes the
  // first two from the handle and the third from the last argument, 1.
  qzpliat lib{0, "", "A.hvl", 0, nullptr, std::string("FILESYSTEM")};
  ASSERT_EQ(qzpliatinsert(env, *h, lib, 1), 0u);
  ASSERT_EQ(out.rows.size(), 2u);
  EXPECT_EQ(out.rows[1].second, (Row{num(kFileModId), text("ZORBIN"), text("A.hvl"), num(1),
                                     text("FILESYSTEM")}));
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  // Neither the flush nor the close may write the same rows to the file as well.
  EXPECT_TRUE(rows(kModuleTable).empty());
  EXPECT_TRUE(rows(kAttachedTable).empty());
}
