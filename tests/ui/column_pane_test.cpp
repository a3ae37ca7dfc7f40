// The trigger editor's column list pane over a real table of the embedded
// database: refresh, selection in and out, and a refresh after a column was
// added keeping the other items' selection.
#include "exec/qzpxc.h"

#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpowsync.h"
#include "dialogs/qzuco.h"
#include "fixture.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "toolkit/controls.h"

using namespace uitest;
namespace tc = toolkit::controls;

namespace {

// Each test starts logged on, with table T created and its owner found, but with no table given to
// the pane; a test calls setTable and then refresh to fill the list.
struct ColumnPane : Ide {
  toolkit::Window w;
  toolkit::Control list;
  std::unique_ptr<dialogs::ColumnListPane> pane;
  // Not owned here: it points at what the lookup in the connection's database node returned, and
  // stays null until SetUp gets that far.
  qz::qzpow* owner = nullptr;

  void SetUp() override {
    Ide::SetUp();
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    // Any multi-selection list box will do: the value filter's.
    w = ui->load("qzuit");
    ASSERT_TRUE(w);
    list = session->findView(w, "qzuitv0");
    ASSERT_TRUE(list);
    pane = std::make_unique<dialogs::ColumnListPane>(*ui, list);
    // The table has to exist before the syncs below, which go from the top down: first the
    // database node, so the user can be found in it, then that user's tables, so table() can find
    // T.
    type({"CREATE TABLE t (a NUMBER, b NUMBER, c NUMBER);"});
    qz::qzpdb* db = host->cx->databaseNode.get();
    ASSERT_TRUE(db);
    ASSERT_EQ(qz::qzpdbosync(ui->env(), *db), 0u) << ui->errorAlertText();
    owner = qz::qzpowifind(*db, host->cx->connection->main.service->user());
    ASSERT_TRUE(owner);
    ASSERT_EQ(qz::qzpowtsync(ui->env(), *owner), 0u) << ui->errorAlertText();
  }
  // The name is in upper case because SQL folds the unquoted t of the CREATE TABLE to T.
  qz::qzpta* table() { return qz::qzptafind(*owner, "T", false); }
  std::vector<std::string> items() {
    std::vector<std::string> out;
    tc::items(*session, list, out);
    return out;
  }
  // Rows count from 0, so with A, B, C listed, B is row 1.
  std::vector<int> rows() {
    std::vector<int> out;
    tc::selected(*session, list, out);
    return out;
  }
  // The status is checked here, so a test compares only the list; nullopt means that no column is
  // selected.
  std::optional<std::vector<std::string>> out() {
    std::optional<std::vector<std::string>> got;
    EXPECT_EQ(pane->selection(got), 0u);
    return got;
  }
};

TEST_F(ColumnPane, RefreshAndSelectionInAndOut) {
  ASSERT_TRUE(table());
  EXPECT_EQ(pane->refresh(), 0u);  // no table: empty
  EXPECT_TRUE(items().empty());
  pane->setTable(owner, table());
  EXPECT_TRUE(items().empty());  // setting alone changes nothing
  ASSERT_EQ(pane->refresh(), 0u) << ui->errorAlertText();
  EXPECT_EQ(items(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(out(), std::nullopt);  // nothing selected: no list

  const std::string bc[] = {"B", "C"};
  EXPECT_EQ(pane->select(bc), 0u);
  EXPECT_EQ(rows(), (std::vector<int>{1, 2}));
  EXPECT_EQ(out(), (std::vector<std::string>{"B", "C"}));

  // X is no column of T, and selecting stops there: B (row 1) is selected, C after it is not, and
  // the earlier selection of rows 1 and 2 is gone.
  const std::string bxc[] = {"B", "X", "C"};
  EXPECT_EQ(pane->select(bxc), 0u);
  EXPECT_EQ(rows(), (std::vector<int>{1}));
  EXPECT_EQ(pane->select({}), 0u);
  EXPECT_TRUE(rows().empty());

  pane->setTable(owner, nullptr);
  EXPECT_EQ(pane->refresh(), 0u);
  EXPECT_TRUE(items().empty());
}

TEST_F(ColumnPane, AnAddedColumnKeepsTheOthersSelected) {
  pane->setTable(owner, table());
  ASSERT_EQ(pane->refresh(), 0u) << ui->errorAlertText();
  const std::string ac[] = {"A", "C"};
  ASSERT_EQ(pane->select(ac), 0u);
  type({"ALTER TABLE t ADD d NUMBER;"});
  // Looked up again after the ALTER, so the pane does not go on with the pointer it got before.
  qz::qzpta* t = table();
  ASSERT_TRUE(t);
  pane->setTable(owner, t);
  ASSERT_EQ(pane->refresh(), 0u) << ui->errorAlertText();
  EXPECT_EQ(items(), (std::vector<std::string>{"A", "B", "C", "D"}));
  // D arrives unselected as row 3, behind the others, so A and C are still rows 0 and 2.
  EXPECT_EQ(rows(), (std::vector<int>{0, 2}));
}

}  // namespace
