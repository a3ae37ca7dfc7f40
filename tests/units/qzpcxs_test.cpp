// Attached libraries saved with a host's module and restored from it.
#include "library_fixture.h"
#include "units/qzpcxs.h"
#include "units/qzplitab.h"

using namespace qz;
using libtest::LibraryTest;
using store::Row;

namespace {

// Gives each test a new host library file with no attached-library table in it, open for writing,
// and a location for module 77 within it. Tests that need rows either save them through the code
// under test or insert them by hand.
class SavedRowsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    auto st = store::Store::file(path("host.hvl"));
    ASSERT_EQ(st->create(env), 0u);
    session_ = st->open(env, store::Access::Write);
    ASSERT_NE(session_, nullptr);
    loc = common::Location::file(path("host.hvl"));
    loc->storeSession = session_;
    loc->moduleId = 77;
    // Only records the name and answers success, so a restore runs through its rows without
    // opening a library, and the order of its calls can be compared.
    attach = [this](common::Env&, qzpcx&, std::string_view name) {
      attached.emplace_back(name);
      return common::MsgCode{0};
    };
  }
  std::vector<Row> saved() {
    // The empty condition selects the rows of every module, so rows left behind under another
    // module would show up too.
    std::vector<Row> out;
    session_->select(env, kAttachedTable, qzpliatsessiondef().columns, store::Condition{}, out);
    return out;
  }

  std::shared_ptr<store::Session> session_;
  common::LocationRef loc;
  qzpcxsattach attach;
  std::vector<std::string> attached;
};

}  // namespace

TEST_F(SavedRowsTest, SaveNumbersFromTheEndAndASecondSaveReplacesTheRows) {
  const std::vector<std::string> libs{"A", "B", "C"};
  // Not asked for: nothing written, not even the table.
  ASSERT_EQ(qzpcxssave(env, cx, false, *loc, nullptr, libs), 0u);
  EXPECT_EQ(session_->tableExists(env, kAttachedTable), false);

  ASSERT_EQ(qzpcxssave(env, cx, true, *loc, nullptr, libs), 0u);
  // The same save again must leave three rows, not six.
  ASSERT_EQ(qzpcxssave(env, cx, true, *loc, nullptr, libs), 0u);
  auto rows = saved();
  ASSERT_EQ(rows.size(), 3u);
  // The last library gets number 1 and the first gets 3, so a restore in number order attaches C,
  // then B, then A. The 77 is the location's module id.
  const Row want[] = {{std::string("ZORBIN"), 77u, 1u, std::string("C")},
                      {std::string("ZORBIN"), 77u, 2u, std::string("B")},
                      {std::string("ZORBIN"), 77u, 3u, std::string("A")}};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i], want[i]);

  // Restore attaches in ITEMID order, once each.
  ASSERT_EQ(qzpcxsrestore(env, cx, true, *loc, attach), 0u);
  EXPECT_EQ(attached, (std::vector<std::string>{"C", "B", "A"}));

  // Another module's rows are its own.
  auto other = std::make_shared<common::Location>(*loc);
  // The copy keeps the same store session, so the module id alone separates its rows from those of
  // the first location.
  other->moduleId = 78;
  attached.clear();
  ASSERT_EQ(qzpcxsrestore(env, cx, true, *other, attach), 0u);
  EXPECT_TRUE(attached.empty());
  // Deleting where the module has no rows is answered with an error and leaves module 77's rows in
  // place; otherwise the next delete would fail the same way.
  EXPECT_EQ(qzpcxsdelete(env, *other), kQzpcxAttachedRows);
  env.errors().clear();
  ASSERT_EQ(qzpcxsdelete(env, *loc), 0u);
  EXPECT_TRUE(saved().empty());
}

TEST_F(SavedRowsTest, RestoreOrdersRowsStoredOutOfOrder) {
  // No save runs before the insert, so the table has to be made here.
  ASSERT_EQ(session_->createTable(env, qzpliatdef()), 0u);
  // Inserted in the order 3, 1, 2, so a restore that followed storage order would give THIRD
  // first.
  std::vector<Row> rows{{std::string("ZORBIN"), 77u, 3u, std::string("THIRD")},
                        {std::string("ZORBIN"), 77u, 1u, std::string("FIRST")},
                        {std::string("ZORBIN"), 77u, 2u, std::string("SECOND")}};
  ASSERT_EQ(session_->insert(env, kAttachedTable, qzpliatsessiondef().columns, rows), 0u);
  ASSERT_EQ(qzpcxsrestore(env, cx, true, *loc, attach), 0u);
  EXPECT_EQ(attached, (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
}

TEST_F(SavedRowsTest, StoredNamesAreCheckedBeforeAnyIsAttached) {
  ASSERT_EQ(session_->createTable(env, qzpliatdef()), 0u);
  // A line break, an empty name, 64 letters and a delete character are each refused.
  for (const std::string& bad : {std::string("X START\n.HOST rm -rf /"), std::string(""),
                                std::string(64, 'L'), std::string("A\x7f")}) {
    // Clears the previous round's rows, so each bad name is judged on its own beside GOOD.
    session_->remove(env, kAttachedTable, store::Condition{});
    // GOOD has the lower number and would be attached first. That nothing is attached shows the
    // whole list is checked before the first call.
    std::vector<Row> rows{{std::string("ZORBIN"), 77u, 1u, std::string("GOOD")},
                          {std::string("ZORBIN"), 77u, 2u, bad}};
    ASSERT_EQ(session_->insert(env, kAttachedTable, qzpliatsessiondef().columns, rows), 0u);
    attached.clear();
    EXPECT_EQ(qzpcxsrestore(env, cx, true, *loc, attach), kQzpliBadName);
    EXPECT_TRUE(attached.empty());
    env.errors().clear();
  }
  // A name with blanks and quotes is data, handed over as it stands.
  session_->remove(env, kAttachedTable, store::Condition{});
  ASSERT_EQ(qzpcxssave(env, cx, true, *loc, nullptr, std::vector<std::string>{"my lib \"x\".hvl"}),
            0u);
  ASSERT_EQ(qzpcxsrestore(env, cx, true, *loc, attach), 0u);
  EXPECT_EQ(attached, std::vector<std::string>{"my lib \"x\".hvl"});
  // Saving a name that could not be restored is refused.
  EXPECT_EQ(qzpcxssave(env, cx, true, *loc, nullptr, std::vector<std::string>{"A\nB"}),
            kQzpliBadName);
  env.errors().clear();
}

TEST_F(SavedRowsTest, MissingTableAndNoRows) {
  // A missing table is an error only when the restore is asked for; with false the same call
  // answers 0.
  EXPECT_EQ(qzpcxsrestore(env, cx, true, *loc, attach), kQzpcxNoAttachedTable);
  env.errors().clear();
  EXPECT_EQ(qzpcxsrestore(env, cx, false, *loc, attach), 0u);
  // Deleting without a table gives the same code as deleting when the module has no rows.
  EXPECT_EQ(qzpcxsdelete(env, *loc), kQzpcxAttachedRows);
  env.errors().clear();
  // Saving an empty list still creates the table, so the restore after it finds no rows and
  // succeeds instead of reporting the table missing.
  ASSERT_EQ(qzpcxssave(env, cx, true, *loc, nullptr, {}), 0u);
  EXPECT_EQ(qzpcxsrestore(env, cx, true, *loc, attach), 0u);
  EXPECT_TRUE(attached.empty());
}
