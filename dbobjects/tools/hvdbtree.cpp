// hvdbtree [connect-string]: a session's database node on standard input.
// Lines: "tree [OWNER]" prints the model with every list opened (an unquoted
// owner folds to upper case, as SQL names do; one that is not among the
// owners is said so), after reading again all of it when another process
// changed the schema, a grant or a revoke since the last look; "refresh"
// marks the whole model to be read again; "runs" prints the dictionary runs
// made since the last "runs" ("none" when there were none). Other lines are
// statements, run on the session's connection as soon as they are complete:
// at their ";" (a unit or block at the ";" after its END), or at a line
// holding only "/"; a line that is a whole statement without its ";" runs
// on its own. The model lists their DDL touched are read again when next
// shown. A line longer than 1 MiB is refused with its statement.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/errors.h"
#include "common/line_reader.h"
#include "common/usage.h"
#include "db/script.h"
#include "db/secret.h"
#include "db/session.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdbfollow.h"
#include "dbobjects/qzpdbtree.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpoc.h"
#include "foundation/qzper.h"
#include "interp/qzipr.h"
#include "packages/qzdio.h"
#include "packages/qzpbu.h"

namespace {

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// An owner as typed: "Name" exactly, an unquoted name in upper case.
std::string ownerName(std::string_view typed) {
  if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < typed.size(); ++i) {
      out += typed[i];
      if (typed[i] == '"' && typed[i + 1] == '"') ++i;
    }
    return out;
  }
  std::string out(typed);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Each error with its text from the session's resources when it has them.
void printErrors(common::Env& env, qz::qzpcx* cx) {
  std::vector<common::ErrorEntry> entries;
  for (int i = 0; i < env.errors().count(); ++i)
    if (const common::ErrorEntry* e = env.errors().entry(i)) entries.push_back(*e);
  for (const common::ErrorEntry& e : entries) {
    std::string line;
    if (cx) {
      common::ErrorFrame quiet(env.errors());
      bool tooLong = false;
      qz::qzperformat(env, *cx, e, line, 512, tooLong);
    }
    std::cout << (line.empty() ? common::errorText(e) : line) << '\n';
  }
  env.errors().clear();
}

class Tree {
 public:
  Tree(common::Env& env, qz::qzpcx& cx) : env_(env), cx_(cx) {}

  // A command line: true when it was one.
  bool command(const std::string& line) {
    const std::string t = trimmed(line);
    if (t == "runs") {
      qz::qzpdb& db = *cx_.databaseNode;
      if (db.runs.size() == shown_) std::cout << "none\n";
      for (std::size_t i = shown_; i < db.runs.size(); ++i) std::cout << db.runs[i] << '\n';
      shown_ = db.runs.size();
      return true;
    }
    if (t == "refresh") {
      if (qz::qzpdbrefresh(env_, *cx_.databaseNode)) printErrors(env_, &cx_);
      return true;
    }
    if (t == "tree" || t.rfind("tree ", 0) == 0) {
      std::optional<std::string> owner;
      if (t.size() > 5) owner = ownerName(trimmed(t.substr(5)));
      // What another process changed since the last look is read anew.
      if (qz::qzpdbfollow(env_, *cx_.databaseNode)) printErrors(env_, &cx_);
      std::string out;
      const common::MsgCode rc = qz::qzpdbtree(env_, *cx_.databaseNode, owner, out);
      std::cout << out;
      if (rc) printErrors(env_, &cx_);
      return true;
    }
    return false;
  }

  // A statement on the session's connection. The database tells the node
  // of the DDL it commits, which marks what it touched for re-reading.
  void statement(const std::string& sql) {
    db::Status st = cx_.connection->main.service->execute(sql);
    if (!st.ok()) std::cout << st.render() << '\n';
  }

 private:
  common::Env& env_;
  qz::qzpcx& cx_;
  std::size_t shown_ = 0;
};

// The statement being typed, collected a line at a time. It ends at its
// ";" (a unit or block at the ";" after its last END), or at a line holding
// only "/", which ends whatever came before it and is never a statement.
// A line that begins no unit or block and is a whole statement without its
// ";" runs on its own, so one-line statements need no terminator.
class StatementLines {
 public:
  bool open() const { return !text_.empty(); }
  void clear() {
    text_.clear();
    carry_.reset();
  }

  // Adds a line: true when the statement is complete and should run.
  bool add(std::string_view line) {
    if (trimmed(line) == "/") return open();
    if (!open() && trimmed(line).empty()) return false;
    const bool first = !open();
    text_.append(line).append("\n");
    bool complete = false, empty = false;
    qz::qzipriscomplete(text_, complete, empty, carry_);
    if (complete && empty) {
      clear();  // comments only
      return false;
    }
    if (!complete && first && !db::opensBlock(text_)) {
      qz::qzipriscomplete(text_ + ";\n", complete, empty);
    }
    return complete;
  }

  // Runs what was collected, each ";"-separated statement in turn (a unit
  // keeps its own ";"), and starts afresh.
  void run(Tree& tree) {
    if (!open()) return;
    db::ScriptSplitter split;
    for (std::size_t at = 0; at < text_.size();) {
      const std::size_t end = text_.find('\n', at);
      split.addLine(std::string_view(text_).substr(at, end - at));
      at = end + 1;
    }
    clear();
    while (auto sql = split.next()) tree.statement(*sql);
    if (auto rest = split.finish()) tree.statement(*rest);
  }

 private:
  std::string text_;
  qz::qziprcarry carry_;
};

// The program; main runs it on a wiped stack.
int run(int argc, char** argv) {
  static constexpr const char* kUsage =
      "usage: hvdbtree [CONNECT]\n"
      "Reads lines from standard input: \"tree [OWNER]\" prints the database model, \"refresh\"\n"
      "reads it all again at the next tree, \"runs\" the dictionary runs made since the last one,\n"
      "anything else runs as a statement.\n";
  if (auto rc = common::usageExit(argc, argv, kUsage)) return *rc;
  if (argc > 2) {
    std::cerr << kUsage;
    return 2;
  }
  // The password lives in guarded memory only, wiped from argv at once and
  // from there once the logon is made.
  db::Secret connect = argc == 2 ? db::takeArgument(argv[1]) : db::Secret("/");
  common::Env env;
  qz::qzpcx* cx = qz::qzpbuhalveccxinit(env, nullptr, "hvdbtree");
  const bool ready = cx && !qz::qzdioregister(env, *cx) && !qz::qzpoclogon(env, *cx, connect.view(), 0, 0);
  connect.wipe();
  db::wipeStackBelow();  // the frames that parsed and checked the password
  if (!ready || !cx->databaseNode) {
    printErrors(env, cx);
    if (cx) qz::qzpcxdestroy(cx);
    return 1;
  }
  Tree tree(env, *cx);
  StatementLines pending;
  std::string line;
  std::size_t number = 0;
  for (common::LineRead got; (got = common::readLine(std::cin, line)) != common::LineRead::kEnd;) {
    ++number;
    if (got == common::LineRead::kTooLong) {
      std::cout << db::lineTooLong(number, common::kInputLineMax).render() << '\n';
      pending.clear();
    } else if (!pending.open() && tree.command(line)) {
      // A tree command is a line of its own between statements.
    } else if (pending.add(line)) {
      pending.run(tree);
    }
    // Each answer goes out whole before the next line is read, so a
    // program driving the tool through a pipe sees it at once.
    std::cout.flush();
  }
  // What the input left open runs as it stands: the database says what it
  // lacks.
  pending.run(tree);
  std::cout.flush();
  qz::qzpcxdestroy(cx);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return db::runOnWipedStack(argc, argv, run); }
