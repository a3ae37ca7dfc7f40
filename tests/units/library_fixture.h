// A scratch directory for library files, helpers to read their tables as
// another tool would, and a library store whose writes can be made to fail.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "store/codes.h"
#include "store/store.h"
#include "units/qzpli.h"
#include "units/qzplstore.h"

namespace libtest {

namespace fs = std::filesystem;

// Faults to inject: the nth next call of a kind fails (0: none).
struct Faults {
  // Counts down once per insert call, whatever number of rows the call carries. With 2, the first
  // call lowers it to 1 and goes through, the second lowers it to 0 and fails, and later calls
  // pass because 0 means off.
  int failInsert = 0;       // inserts into any table
  int failRemove = 0;
  // Looked at only when a connection is made, so a write connection that is already open keeps
  // working. Unlike the counters it stays in force until a test resets it.
  bool refuseWrite = false;  // write connections are refused as for a read-only file
};

// Forwards its calls to the connection it owns; only insert and remove consult the faults first.
// The calls on long values are neither counted nor made to fail.
class FaultyConnection final : public store::Connection {
 public:
  FaultyConnection(std::unique_ptr<store::Connection> inner, std::shared_ptr<Faults> faults)
      : in_(std::move(inner)), f_(std::move(faults)) {}
  bool writable() const override { return in_->writable(); }
  void setOwner(std::string_view owner) override { in_->setOwner(owner); }
  common::MsgCode commit(common::Env& e) override { return in_->commit(e); }
  common::MsgCode rollback(common::Env& e) override { return in_->rollback(e); }
  common::MsgCode close(common::Env& e) override { return in_->close(e); }
  store::Outcome findTable(common::Env& e, std::string_view n, store::TableDef& t) override {
    return in_->findTable(e, n, t);
  }
  common::MsgCode createTable(common::Env& e, const store::TableDef& t) override {
    return in_->createTable(e, t);
  }
  common::MsgCode addColumns(common::Env& e, const store::TableDef& t,
                             std::span<const store::Column> c) override {
    return in_->addColumns(e, t, c);
  }
  store::Outcome select(common::Env& e, const store::TableDef& t, std::span<const std::size_t> c,
                        std::span<const store::Match> w, std::vector<store::Row>& r) override {
    return in_->select(e, t, c, w, r);
  }
  common::MsgCode insert(common::Env& e, const store::TableDef& t, std::span<const std::size_t> c,
                         std::span<const store::Row> r) override {
    // The test for a positive count comes first, so a counter at 0 is not decremented below it. An
    // injected failure returns before the inner connection is reached: this call's rows are not
    // written, while the work of earlier calls is left to the caller's commit or rollback.
    if (f_->failInsert > 0 && --f_->failInsert == 0) {
      e.errors().push(store::codes::kFailed, {"injected", "insert refused"});
      return store::codes::kFailed;
    }
    return in_->insert(e, t, c, r);
  }
  store::Outcome remove(common::Env& e, const store::TableDef& t, std::span<const store::Match> w,
                        std::uint64_t& n) override {
    // Has its own counter, so inserts don't bring a failing remove nearer. On an injected failure
    // n is left as the caller passed it.
    if (f_->failRemove > 0 && --f_->failRemove == 0) {
      e.errors().push(store::codes::kFailed, {"injected", "delete refused"});
      return store::Outcome::Failed;
    }
    return in_->remove(e, t, w, n);
  }
  common::MsgCode createLong(common::Env& e, std::string_view t, std::uint32_t m,
                             std::uint32_t& id) override {
    return in_->createLong(e, t, m, id);
  }
  common::MsgCode writeLong(common::Env& e, std::string_view t, std::uint32_t m, std::uint32_t id,
                            store::ByteView b) override {
    return in_->writeLong(e, t, m, id, b);
  }
  common::MsgCode longLength(common::Env& e, std::string_view t, std::uint32_t m,
                             std::uint32_t id, std::uint64_t& n) override {
    return in_->longLength(e, t, m, id, n);
  }
  common::MsgCode readLong(common::Env& e, std::string_view t, std::uint32_t m, std::uint32_t id,
                           store::Bytes& b) override {
    return in_->readLong(e, t, m, id, b);
  }
  common::MsgCode deleteLong(common::Env& e, std::string_view t, std::uint32_t m,
                             std::uint32_t id) override {
    return in_->deleteLong(e, t, m, id);
  }

 private:
  std::unique_ptr<store::Connection> in_;
  std::shared_ptr<Faults> f_;
};

// Wraps the SQLite file backend and gives the same Faults object to each connection it makes, so a
// countdown runs on across connections instead of starting afresh with each one.
class FaultyBackend final : public store::Backend {
 public:
  FaultyBackend(std::string_view path, std::shared_ptr<Faults> faults)
      : in_(store::sqliteFileBackend(path)), f_(std::move(faults)) {}
  const std::string& name() const override { return in_->name(); }
  common::MsgCode create(common::Env& e) override { return in_->create(e); }
  std::unique_ptr<store::Connection> connect(common::Env& e, bool write) override {
    // Refused before the inner backend is asked, so the file isn't opened for writing. Read
    // connections still go through.
    if (write && f_->refuseWrite) {
      e.errors().push(store::codes::kReadOnlyFile, {name()});
      return nullptr;
    }
    auto c = in_->connect(e, write);
    // A null connection is passed on as null; wrapped, it would look like a success and be
    // dereferenced at its first use.
    if (!c) return nullptr;
    return std::make_unique<FaultyConnection>(std::move(c), f_);
  }

 private:
  std::unique_ptr<store::Backend> in_;
  std::shared_ptr<Faults> f_;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable string, and dir
    // takes it only after the call has succeeded.
    std::string t = (fs::temp_directory_path() / "qzpli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    // The store maker is not a member of the fixture, so without this reset it could outlast the
    // test and carry its faults into the next one.
    qz::qzplsetstoremaker({});
    fs::remove_all(dir);
  }

  std::string path(const std::string& name = "lib.hvl") const { return (dir / name).string(); }

  // Library files are opened through stores that obey `faults`.
  void injectFaults() {
    // The lambda holds the shared pointer rather than the fixture. Fields changed through `faults`
    // later still take effect, but pointing `faults` at a new object would not reach stores made
    // by this maker.
    auto f = faults;
    qz::qzplsetstoremaker([f](std::string_view p) {
      return std::make_unique<store::Store>(std::make_unique<FaultyBackend>(p, f));
    });
  }

  std::unique_ptr<qz::qzpli> open(std::uint32_t mode, const std::string& name = "MYLIB",
                                  const std::string& file = "lib.hvl") {
    qz::qzpliattrs a;
    // The mask flags the three attributes filled in below; one added here needs its flag too.
    a.mask = qz::kQzpliMode | qz::kQzpliLocation | qz::kQzpliName;
    a.mode = mode;
    a.location = common::Location::file(path(file));
    a.name = name;
    return qz::qzpliopen(env, &cx, a);
  }
  // A new library file, flushed and closed.
  void makeLibrary(const std::string& file = "lib.hvl") {
    auto h = open(qz::kQzpliCreate, "MYLIB", file);
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_NE(h, nullptr) << env.errors().last();
    ASSERT_EQ(qz::qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qz::qzpliclose(env, h, true), 0u);
  }

  // Direct sessions on a library file, as another tool would use them.
  std::unique_ptr<store::Session> session(store::Access access,
                                          const std::string& file = "lib.hvl") {
    return store::Store::file(path(file))->open(env, access);
  }
  std::vector<store::Row> rows(std::string_view table, const std::string& file = "lib.hvl") {
    auto s = session(store::Access::Read, file);
    std::vector<store::Row> out;
    // Only a Failed outcome fails the test; any other may leave the result empty. It is an EXPECT
    // because ASSERT can't be used in a function that returns a value.
    EXPECT_NE(s->select(env, table, {}, store::Condition{}, out), store::Outcome::Failed);
    return out;
  }

  // Read in binary mode so the bytes arrive unchanged. A file that can't be opened gives an empty
  // string.
  std::string bytesOf(const std::string& name = "lib.hvl") const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files of the scratch directory.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so sorting lets tests compare against a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Copies the last code before clearing the whole list, so a second call reports only errors
  // raised since the first.
  common::MsgCode takeError() {
    common::MsgCode c = env.errors().last();
    env.errors().clear();
    return c;
  }

  // Declared before cx, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  common::Env env;
  qz::qzpcx cx{env};
  fs::path dir;
  std::shared_ptr<Faults> faults = std::make_shared<Faults>();
};

}  // namespace libtest
