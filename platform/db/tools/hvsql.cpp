// hvsql: runs SQL from standard input against a database.
//
//   hvsql [connect-string]     ("/" when none is given)
//   hvsql --version            prints the server banner
//
// Statements end with ";", program units and anonymous blocks with a line
// holding only "/". Each query's rows are printed one per line, values
// separated by a tab, NULL as nothing; an error as "ERROR n: text" (one
// made by an exception leaving stored code followed by its trace, a line
// "  at line L of UNIT" per frame, innermost first), and what
// a statement reports besides success (a unit stored with compilation
// errors) as "WARNING n: text". The exit
// status is 1 when any statement failed. A line longer than 1 MiB is
// refused with the statement it belongs to. Open work is committed at the end.
// Stored units are compiled by the engine, which also runs triggers, stored
// functions called from SQL, anonymous blocks and CALL statements; the
// built-in packages are there by name (TEXT_IO's output without a file goes
// to standard output).
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/line_reader.h"
#include "common/usage.h"
#include "db/connect_string.h"
#include "db/secret.h"
#include "db/script.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/db_runners.h"
#include "packages/qzdpk.h"

namespace {

bool runOne(db::Session& session, const std::string& text) {
  (void)session.takeErrorTrace();
  db::Statement stmt;
  db::Status st = stmt.prepare(session, text);
  if (st) st = stmt.execute();
  if (st && !stmt.info().ok()) std::cout << "WARNING " << stmt.info().number << ": " << stmt.info().text << '\n';
  if (st && stmt.isQuery()) {
    const int n = stmt.columnCount();
    std::string line;
    while ((st = stmt.fetch())) {
      line.clear();
      for (int i = 1; i <= n; ++i) {
        if (i > 1) line += '\t';
        line += db::toText(stmt.value(i));
      }
      std::cout << line << '\n';
    }
    if (st.number == db::err::kNoDataFound) st = {};
  }
  if (!st) {
    std::cout << st.render() << '\n';
    // An exception that left stored code: where, innermost frame first.
    for (const db::Session::ErrorFrame& f : session.takeErrorTrace())
      std::cout << "  at line " << f.line << (f.unit.empty() ? std::string() : " of " + f.unit) << '\n';
  }
  return st.ok();
}

}  // namespace

namespace {

constexpr const char* kUsage =
    "usage: hvsql [CONNECT]\n"
    "       hvsql --version\n"
    "Runs SQL from standard input; CONNECT is user/password[@database] (default \"/\").\n";

// The program; main runs it on a wiped stack.
int run(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {"--version"})) return *rc;
  if (argc > 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << db::serverBanner() << '\n';
    return 0;
  }
  engine::installDatabaseRunners();
  qz::qzdpkregister();  // the built-in packages, stored code's included
  // The password lives in guarded memory only, wiped from argv at once.
  db::Secret connect = argc == 2 ? db::takeArgument(argv[1]) : db::Secret("/");
  db::ConnectSpec spec;
  db::Status st = db::parseConnectString(connect.view(), spec);
  connect.wipe();
  std::unique_ptr<db::Session> session;
  if (st) st = db::Session::logon(spec, db::kLogonNormal, session);
  spec.password.wipe();
  db::wipeStackBelow();  // the frames that parsed and checked the password
  if (!st) {
    std::cout << st.render() << '\n';
    return 1;
  }
  bool failed = false;
  db::ScriptSplitter splitter;
  std::string line;
  auto drain = [&] {
    while (auto unit = splitter.next()) failed |= !runOne(*session, *unit);
  };
  // Each line is read with a bound on its length, so a generator that never
  // ends its line cannot take all memory; such a line is refused with the
  // statement it belongs to, and reading goes on at the next line.
  std::size_t number = 0;
  for (common::LineRead got; (got = common::readLine(std::cin, line)) != common::LineRead::kEnd;) {
    ++number;
    if (got == common::LineRead::kTooLong) {
      drain();
      splitter.discard();
      std::cout << db::lineTooLong(number, common::kInputLineMax).render() << '\n';
      failed = true;
      continue;
    }
    splitter.addLine(line);
    drain();
  }
  if (auto rest = splitter.finish()) failed |= !runOne(*session, *rest);
  st = session->logoff();
  if (!st) {
    std::cout << st.render() << '\n';
    failed = true;
  }
  std::cout.flush();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return db::runOnWipedStack(argc, argv, run); }
