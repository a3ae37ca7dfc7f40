// A scripted SQL connection for engine tests: each executed statement is
// answered by the test's handler from its text and bound values, and logged;
// the live statements are counted so tests can tell cursors were closed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql.h"

namespace engine::sqltest {

struct Answer {
  std::vector<std::vector<vm::Value>> rows;  // a query's rows
  long long rowCount = 0;                     // rows changed by DML
  sql::Error error;                           // the statement fails at execute
  std::vector<vm::Value> addresses;           // each row's address (none: the query reads none)
};

struct Executed {
  std::string text;
  std::vector<std::string> binds;  // as texts ("NULL" for NULL)
};

class SqlDouble : public sql::Connection {
 public:
  std::function<Answer(const std::string& text, const std::vector<vm::Value>& binds)> answer =
      [](const std::string&, const std::vector<vm::Value>&) { return Answer{}; };
  std::vector<Executed> log;
  std::vector<std::string> transactions;  // COMMIT, ROLLBACK, SAVEPOINT X, ROLLBACK TO X
  std::shared_ptr<int> live = std::make_shared<int>(0);

  sql::Error prepare(std::string_view text, std::unique_ptr<sql::Statement>& out) override {
    out = std::make_unique<Stmt>(*this, std::string(text));
    return {};
  }
  sql::Error commit() override { return note("COMMIT"); }
  sql::Error rollback() override { return note("ROLLBACK"); }
  sql::Error savepoint(std::string_view n) override { return note("SAVEPOINT " + std::string(n)); }
  sql::Error rollbackTo(std::string_view n) override { return note("ROLLBACK TO " + std::string(n)); }

 private:
  sql::Error note(std::string what) {
    transactions.push_back(std::move(what));
    return {};
  }

  class Stmt : public sql::Statement {
   public:
    Stmt(SqlDouble& c, std::string text) : c_(c), text_(std::move(text)), live_(c.live) { ++*live_; }
    ~Stmt() override { --*live_; }
    sql::Error bind(int position, const vm::Value& v) override {
      if (position < 1) return {1006, "bad position"};
      if (binds_.size() < static_cast<std::size_t>(position)) binds_.resize(static_cast<std::size_t>(position));
      binds_[static_cast<std::size_t>(position - 1)] = v;
      return {};
    }
    sql::Error execute() override {
      Executed e{text_, {}};
      for (const vm::Value& v : binds_) e.binds.push_back(v.isNull() ? "NULL" : vm::toText(v));
      c_.log.push_back(std::move(e));
      answer_ = c_.answer(text_, binds_);
      next_ = 0;
      return answer_.error;
    }
    sql::Error fetch(std::vector<vm::Value>& row, bool& found) override {
      found = next_ < answer_.rows.size();
      if (found) row = answer_.rows[next_++];
      return {};
    }
    sql::Error describe(std::vector<ColumnInfo>& columns) override {
      columns.clear();
      return {};
    }
    long long rowCount() const override { return answer_.rowCount; }
    sql::Error rowAddress(vm::Value& out) override {
      if (answer_.addresses.empty()) return sql::Statement::rowAddress(out);
      out = next_ > 0 && next_ <= answer_.addresses.size() ? answer_.addresses[next_ - 1] : vm::Value{};
      return {};
    }

   private:
    SqlDouble& c_;
    std::string text_;
    std::shared_ptr<int> live_;
    std::vector<vm::Value> binds_;
    Answer answer_;
    std::size_t next_ = 0;
  };
};

}  // namespace engine::sqltest
