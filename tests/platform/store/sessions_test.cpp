// Sessions: commit, rollback, close without commit, read-only sessions and
// the one-writer rule.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store_fixture.h"

using namespace store;
using storetest::StoreTest;

namespace {

const TableDef kTable{"T", "", {{"K", ColumnType::Number, 0}}};

std::vector<Row> numbers(std::initializer_list<std::uint32_t> ns) {
  std::vector<Row> rows;
  for (std::uint32_t n : ns) rows.push_back(Row{Value{n}});
  return rows;
}

// The K values a fresh read session sees.
std::vector<Row> committed(common::Env& env, const std::string& path) {
  auto r = Store::file(path)->open(env, Access::Read);
  EXPECT_NE(r, nullptr);
  std::vector<Row> rows;
  if (r) {
    EXPECT_NE(r->select(env, "T", {}, Condition{}, rows), Outcome::Failed);
  }
  return rows;
}

TEST_F(StoreTest, OnlyCommittedWritesSurvive) {
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, kTable), 0u);
  ASSERT_EQ(s->insert(env, "T", {}, numbers({1})), 0u);
  ASSERT_EQ(s->commit(env), 0u);
  // Uncommitted writes are the session's own until it commits.
  ASSERT_EQ(s->insert(env, "T", {}, numbers({2})), 0u);
  std::vector<Row> own;
  ASSERT_EQ(s->select(env, "T", {}, Condition{}, own), Outcome::Done);
  EXPECT_EQ(own, numbers({1, 2}));
  EXPECT_EQ(committed(env, path()), numbers({1}));
  // Rollback discards every uncommitted change, long fields and tables too.
  auto id = s->createLong(env, "TOOL_LRAW", 1u);
  ASSERT_TRUE(id);
  ASSERT_EQ(s->createTable(env, TableDef{"NEW", "", {{"A", ColumnType::Text, 0}}}), 0u);
  ASSERT_EQ(s->rollback(env), 0u);
  ASSERT_EQ(s->select(env, "T", {}, Condition{}, own), Outcome::Done);
  EXPECT_EQ(own, numbers({1}));
  EXPECT_EQ(s->tableExists(env, "NEW"), std::optional<bool>(false));
  EXPECT_FALSE(s->longLength(env, "TOOL_LRAW", 1u, *id));
  env.errors().clear();
  // The session goes on after a rollback; close without commit drops the rest.
  ASSERT_EQ(s->insert(env, "T", {}, numbers({3})), 0u);
  ASSERT_EQ(s->commit(env), 0u);
  ASSERT_EQ(s->insert(env, "T", {}, numbers({4})), 0u);
  ASSERT_EQ(s->close(env), 0u);
  EXPECT_EQ(committed(env, path()), numbers({1, 3}));
  // A session dropped without close rolls back as well.
  {
    auto w = open(Access::Write);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->insert(env, "T", {}, numbers({5})), 0u);
  }
  EXPECT_EQ(committed(env, path()), numbers({1, 3}));
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(StoreTest, AFailedWriteKeepsEarlierUncommittedWrites) {
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, kTable), 0u);
  ASSERT_EQ(s->insert(env, "T", {}, numbers({1})), 0u);
  std::vector<Row> bad = {Row{Value{2u}}, Row{Value{std::string("x")}}};
  EXPECT_NE(s->insert(env, "T", {}, bad), 0u);
  env.errors().clear();
  ASSERT_EQ(s->commit(env), 0u);
  EXPECT_EQ(committed(env, path()), numbers({1}));
}

TEST_F(StoreTest, ReadSessionsRefuseWritesAndClosedSessionsRefuseAll) {
  {
    auto s = fresh();
    ASSERT_EQ(s->createTable(env, kTable), 0u);
    ASSERT_EQ(s->commit(env), 0u);
  }
  auto r = open(Access::Read);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->writable());
  EXPECT_EQ(r->insert(env, "T", {}, numbers({1})), codes::kReadOnlySession);
  EXPECT_EQ(r->remove(env, "T", Condition{}), Outcome::Failed);
  EXPECT_FALSE(r->createLong(env, "TOOL_LRAW", 1u));
  EXPECT_EQ(r->createTable(env, TableDef{"X", "", {{"A", ColumnType::Text, 0}}}),
            codes::kReadOnlySession);
  EXPECT_EQ(env.errors().count(), 4);
  env.errors().clear();
  EXPECT_EQ(r->commit(env), 0u);  // nothing to commit
  ASSERT_EQ(r->close(env), 0u);
  std::vector<Row> rows;
  EXPECT_EQ(r->select(env, "T", {}, Condition{}, rows), Outcome::Failed);
  EXPECT_EQ(takeError(), codes::kClosed);
  EXPECT_EQ(r->close(env), codes::kClosed);
}

TEST_F(StoreTest, OneWriterAtATime) {
  auto first = fresh();
  ASSERT_EQ(first->createTable(env, kTable), 0u);
  ASSERT_EQ(first->commit(env), 0u);
  // A second writer is refused at once, also right after the first commits.
  EXPECT_EQ(open(Access::Write), nullptr);
  EXPECT_EQ(takeError(), codes::kWriteLocked);
  ASSERT_EQ(first->insert(env, "T", {}, numbers({1})), 0u);
  ASSERT_EQ(first->commit(env), 0u);
  EXPECT_EQ(open(Access::Write), nullptr);
  EXPECT_EQ(takeError(), codes::kWriteLocked);
  // Readers are let in and see what was committed.
  EXPECT_EQ(committed(env, path()), numbers({1}));
  ASSERT_EQ(first->close(env), 0u);
  auto second = open(Access::Write);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->writable());
}

TEST_F(StoreTest, AWriterInAnotherProcessIsRefusedToo) {
  auto s = fresh();
  ASSERT_NE(s, nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    common::Env e;
    auto w = Store::file(path())->open(e, Access::Write);
    ::_exit(w == nullptr && e.errors().last() == codes::kWriteLocked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The checks on a read-only file: 0 when all hold, else the failing step.
int readOnlyChecks(const std::string& file) {
  common::Env e;
  auto st = Store::file(file);
  if (st->open(e, Access::Write) != nullptr || e.errors().last() != codes::kReadOnlyFile) return 1;
  e.errors().clear();
  auto s = st->open(e, Access::WriteIfPossible);
  if (!s || s->writable() || e.errors().count() != 0) return 2;
  std::vector<Row> rows;
  if (s->select(e, "T", {}, Condition{}, rows) != Outcome::Done || rows != numbers({9})) return 3;
  return 0;
}

TEST_F(StoreTest, AReadOnlyFileOpensForReadingOnly) {
  {
    auto s = fresh();
    ASSERT_EQ(s->createTable(env, kTable), 0u);
    ASSERT_EQ(s->insert(env, "T", {}, numbers({9})), 0u);
    ASSERT_EQ(s->commit(env), 0u);
  }
  ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(readOnlyChecks(path()), 0);
    return;
  }
  // File permissions do not bind the superuser: check as an ordinary user.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    ::_exit(readOnlyChecks(path()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A back end whose store cannot be written: the read retry of
// WriteIfPossible, without depending on file permissions.
class ReadOnlyBackend final : public Backend {
 public:
  explicit ReadOnlyBackend(std::string path) : file_(sqliteFileBackend(path)) {}
  const std::string& name() const override { return file_->name(); }
  MsgCode create(common::Env& env) override { return file_->create(env); }
  std::unique_ptr<Connection> connect(common::Env& env, bool write) override {
    ++connects;
    if (write) {
      env.errors().push(codes::kReadOnlyFile, {name()});
      return nullptr;
    }
    return file_->connect(env, false);
  }
  int connects = 0;

 private:
  std::unique_ptr<Backend> file_;
};

TEST_F(StoreTest, WriteIfPossibleFallsBackToReadingOnly) {
  auto backend = std::make_unique<ReadOnlyBackend>(path());
  ReadOnlyBackend* seen = backend.get();
  Store st(std::move(backend));
  ASSERT_EQ(st.create(env), 0u);
  EXPECT_EQ(st.open(env, Access::Write), nullptr);
  EXPECT_EQ(takeError(), codes::kReadOnlyFile);
  auto s = st.open(env, Access::WriteIfPossible);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->writable());
  EXPECT_EQ(env.errors().count(), 0);
  EXPECT_EQ(seen->connects, 3);
  // Other failures are not hidden by the fallback.
  Store missing(std::make_unique<ReadOnlyBackend>(path("none.hvl")));
  EXPECT_EQ(missing.open(env, Access::WriteIfPossible), nullptr);
  EXPECT_EQ(takeError(), codes::kNoStore);
}

}  // namespace
