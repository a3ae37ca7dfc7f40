// The database's client interfaces against the storage's own shell and a
// PostgreSQL server, same work in the same run:
//   fetch:  N rows (default 1,000,000) of three columns, through the cursor
//           interface in arrays of 100 rows;
//   insert: M single-row inserts (default 100,000) in one transaction through
//           the statement interface with bound values;
//   hv-ins: the same M inserts made by a Halvec block's embedded SQL (a FOR
//           loop over one INSERT with the loop's values), run by the engine
//           over the same embedded database, then COMMIT.
//   filter, sort, group: over the N fetched rows, a count of the rows above
//           an AMOUNT, all rows sorted by AMOUNT, and the count of each
//           AMOUNT; each on the NUMBER column and on NVL(AMOUNT, 0), all
//           rows read through the statement interface.
// The sqlite3 shell runs the same inserts as a script of INSERT statements and
// prints the same rows to /dev/null (the queries over its numbers stored as
// the storage's own); psql does the same against the server
// named by the usual PG* variables, and is skipped when none answers.
//
//   bench_db [fetch rows] [insert rows]
#include "common/usage.h"
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/environment.h"
#include "db/client.h"
#include "db/host.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/compile.h"
#include "engine/db_link.h"
#include "engine/vm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(const std::function<bool()>& work, bool& ok) {
  const auto t0 = Clock::now();
  ok = work();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string quoted(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// The name and amount of row i, the same on every side.
std::string nameOf(long i) { return "name" + std::to_string(i); }
std::string amountOf(long i) { return std::to_string(i % 100000) + "." + std::to_string(i % 100 / 10) + std::to_string(i % 10); }

bool ok(const db::Status& st, const char* what) {
  if (!st) std::fprintf(stderr, "%s: %s\n", what, st.render().c_str());
  return st.ok();
}

// --- ours ------------------------------------------------------------------

bool oursInsert(db::ServiceContext& svc, long rows) {
  db::ErrorRecord err;
  db::ClientStatement ins;
  if (ins.prepare("INSERT INTO INS (ID, NAME, AMOUNT) VALUES (:1, :2, :3)", err) !=
      db::CallStatus::Success)
    return false;
  std::int32_t id = 0;
  std::array<char, 32> name{};
  std::array<char, 32> amount{};
  ins.bindByPos(1, {std::span(reinterpret_cast<unsigned char*>(&id), 4), db::type::kInteger}, err);
  ins.bindByPos(2, {std::span(reinterpret_cast<unsigned char*>(name.data()), name.size()),
                    db::type::kString}, err);
  ins.bindByPos(3, {std::span(reinterpret_cast<unsigned char*>(amount.data()), amount.size()),
                    db::type::kString}, err);
  for (long i = 1; i <= rows; ++i) {
    id = static_cast<std::int32_t>(i);
    std::snprintf(name.data(), name.size(), "%s", nameOf(i).c_str());
    std::snprintf(amount.data(), amount.size(), "%s", amountOf(i).c_str());
    if (ins.execute(svc, 1, err) != db::CallStatus::Success) {
      std::fprintf(stderr, "insert: %s\n", std::string(err.text()).c_str());
      return false;
    }
  }
  if (svc.commit(err) != db::CallStatus::Success) return false;
  db::Statement count;
  if (!count.prepare(*svc.session(), "SELECT COUNT(*) FROM INS").ok() || !count.execute().ok() ||
      !count.fetch().ok() || db::toText(count.value(1)) != std::to_string(rows)) {
    std::fprintf(stderr, "insert: the rows are not all there\n");
    return false;
  }
  return true;
}

bool embeddedInsert(db::Session& s, long rows) {
  // Not owning: the session belongs to the service context.
  std::shared_ptr<db::Session> shared(std::shared_ptr<void>(), &s);
  engine::vm::Session vm;
  vm.setSqlConnection(engine::dblink::connectionOver(shared));
  engine::dblink::Describer describer(shared);
  engine::CompileOptions options;
  options.describer = &describer;
  const std::string block =
      "BEGIN\n"
      "  FOR i IN 1 .. " + std::to_string(rows) + " LOOP\n"
      "    INSERT INTO HVINS (ID, NAME, AMOUNT) VALUES (i, 'name' || i, MOD(i, 100000) + MOD(i, 100) / 100);\n"
      "  END LOOP;\n"
      "  COMMIT;\n"
      "END;\n";
  engine::CompileResult r = engine::compileUnit({}, block, {}, options, nullptr);
  std::string error;
  const engine::vm::Proto* main = r.unit && !r.hasErrors() ? vm.load(r.unit, error) : nullptr;
  if (!main) {
    std::fprintf(stderr, "hv-ins: the block does not compile %s\n", error.c_str());
    return false;
  }
  const engine::vm::RunResult run = vm.run(main);
  if (run.state != engine::vm::RunState::Finished) {
    std::fprintf(stderr, "hv-ins: %s\n", run.message.c_str());
    return false;
  }
  db::Statement count;
  if (!count.prepare(s, "SELECT COUNT(*), SUM(AMOUNT) FROM HVINS").ok() || !count.execute().ok() ||
      !count.fetch().ok() || db::toText(count.value(1)) != std::to_string(rows)) {
    std::fprintf(stderr, "hv-ins: the rows are not all there\n");
    return false;
  }
  return true;
}

bool oursFetch(db::Host& host, long expected) {
  int c = 0;
  if (host.open(c) || host.parse(c, "SELECT ID, NAME, AMOUNT FROM BIG")) return false;
  struct Row {
    std::int32_t id;
    char name[32];
    unsigned char amount[22];
    std::int16_t ind[3];
    std::uint16_t len[2];
  };
  constexpr int kRows = 100;
  std::array<Row, kRows> rows{};
  auto* base = reinterpret_cast<unsigned char*>(rows.data());
  const std::span<unsigned char> area(base, sizeof rows);
  const std::size_t skip = sizeof(Row);
  host.define(c, 1, {area.subspan(offsetof(Row, id)), db::type::kInteger, &rows[0].ind[0]},
              {4, skip, skip, 0, 0});
  host.define(c, 2, {area.subspan(offsetof(Row, name)), db::type::kString, &rows[0].ind[1],
                     &rows[0].len[0]},
              {32, skip, skip, skip, 0});
  host.define(c, 3, {area.subspan(offsetof(Row, amount)), db::type::kNumber, &rows[0].ind[2],
                     &rows[0].len[1]},
              {22, skip, skip, skip, 0});
  if (host.execute(c)) return false;
  long long sum = 0;
  long long before = 0;
  int rc = 0;
  while ((rc = host.fetch(c, kRows)) == 0 || rc == db::err::kNoDataFound) {
    const long long got = host.rowsProcessed(c) - before;
    before = host.rowsProcessed(c);
    for (long long i = 0; i < got; ++i) sum += rows[static_cast<std::size_t>(i)].id;
    if (rc) break;
  }
  if (rc != db::err::kNoDataFound) {
    std::fprintf(stderr, "fetch: %s\n", host.lastMessage().c_str());
    return false;
  }
  host.close(c);
  const long long wantSum = static_cast<long long>(expected) * (expected + 1) / 2;
  if (before != expected || sum != wantSum) {
    std::fprintf(stderr, "fetch: %lld rows, expected %ld\n", before, expected);
    return false;
  }
  return true;
}

// The queries over BIG, ours and the shell's, each on AMOUNT and on NVL(AMOUNT, 0).
struct Query {
  const char* name;
  std::string ours, shell;
};

std::vector<Query> queries() {
  std::vector<Query> out;
  for (const bool nvl : {false, true}) {
    const std::string a = nvl ? "NVL(AMOUNT, 0)" : "AMOUNT";
    const std::string b = nvl ? "ifnull(amount, 0)" : "amount";
    out.push_back({nvl ? "filt-nvl" : "filter", "SELECT COUNT(*) FROM BIG WHERE " + a + " > 50000",
                   "SELECT count(*) FROM big WHERE " + b + " > 50000"});
    out.push_back({nvl ? "sort-nvl" : "sort", "SELECT ID, AMOUNT FROM BIG ORDER BY " + a,
                   "SELECT id, amount FROM big ORDER BY " + b});
    out.push_back({nvl ? "grp-nvl" : "group", "SELECT " + a + ", COUNT(*) FROM BIG GROUP BY " + a,
                   "SELECT " + b + ", count(*) FROM big GROUP BY " + b});
  }
  return out;
}

// Runs a query and reads every value of every row.
bool oursQuery(db::Session& s, const std::string& sql) {
  db::Statement q;
  if (!ok(q.prepare(s, sql), "query") || !ok(q.execute(), "query")) return false;
  long rows = 0;
  db::Status st;
  while ((st = q.fetch())) {
    for (int c = 1; c <= q.columnCount(); ++c)
      if (db::isNull(q.value(c))) return false;
    ++rows;
  }
  return st.number == db::err::kNoDataFound && rows > 0;
}

// --- the outside tools ---------------------------------------------------------

bool writeInsertScript(const fs::path& file, long rows, const char* table) {
  std::ofstream out(file);
  out << "BEGIN;\n";
  for (long i = 1; i <= rows; ++i)
    out << "INSERT INTO " << table << " (id, name, amount) VALUES (" << i << ", '" << nameOf(i)
        << "', " << amountOf(i) << ");\n";
  out << "COMMIT;\n";
  return bool(out);
}

struct Figures {
  std::optional<double> fetch, insert;
  std::vector<std::optional<double>> queries;
};

Figures sqliteShell(const fs::path& dir, long fetchRows, long insertRows) {
  Figures f;
  if (!sh("command -v sqlite3 >/dev/null 2>&1")) {
    std::printf("sqlite3 shell: not installed, skipped\n");
    return f;
  }
  const fs::path dbFile = dir / "shell.db";
  const std::string db = quoted(dbFile);
  const std::string setup =
      "CREATE TABLE ins (id INTEGER, name TEXT, amount NUMERIC);"
      "CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " + std::to_string(fetchRows) + ") SELECT i AS id, 'name' || i AS name, "
      "(i % 100000) + (i % 100) / 100.0 AS amount FROM n;";
  if (!sh("sqlite3 " + db + " \"PRAGMA journal_mode=WAL;" + setup + "\" >/dev/null")) return f;
  bool done = false;
  const double fetch = seconds([&] {
    return sh("sqlite3 " + db + " 'SELECT id, name, amount FROM big' >/dev/null");
  }, done);
  if (done) f.fetch = fetch;
  const fs::path script = dir / "shell_insert.sql";
  if (!writeInsertScript(script, insertRows, "ins")) return f;
  const double insert = seconds([&] { return sh("sqlite3 " + db + " < " + quoted(script)); }, done);
  if (done) f.insert = insert;
  for (const Query& q : queries()) {
    const double t = seconds([&] { return sh("sqlite3 " + db + " '" + q.shell + "' >/dev/null"); }, done);
    f.queries.push_back(done ? std::optional<double>(t) : std::nullopt);
  }
  return f;
}

Figures postgres(const fs::path& dir, long fetchRows, long insertRows) {
  Figures f;
  if (!sh("command -v psql >/dev/null 2>&1")) {
    std::printf("psql: not installed, skipped\n");
    return f;
  }
  const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 ";
  if (!sh(psql + "-c 'SELECT 1' >/dev/null 2>&1")) {
    std::printf("psql: no PostgreSQL server answers (set PGHOST, PGPORT, PGUSER, PGDATABASE), "
                "skipped\n");
    return f;
  }
  const std::string suffix = std::to_string(::getpid());
  const std::string ins = "bench_db_ins_" + suffix, big = "bench_db_big_" + suffix;
  if (!sh(psql + "-c 'CREATE TABLE " + ins + " (id integer, name varchar(30), amount numeric(10,2));"
          " CREATE TABLE " + big + " AS SELECT i AS id, '\\''name'\\'' || i AS name,"
          " ((i % 100000) + (i % 100) / 100.0)::numeric(10,2) AS amount FROM generate_series(1, " +
          std::to_string(fetchRows) + ") AS i' >/dev/null"))
    return f;
  bool done = false;
  const double fetch = seconds([&] {
    return sh(psql + "-A -t -c 'SELECT id, name, amount FROM " + big + "' >/dev/null");
  }, done);
  if (done) f.fetch = fetch;
  const fs::path script = dir / "pg_insert.sql";
  if (writeInsertScript(script, insertRows, ins.c_str())) {
    const double insert = seconds([&] { return sh(psql + "-f " + quoted(script) + " >/dev/null"); }, done);
    if (done) f.insert = insert;
  }
  sh(psql + "-c 'DROP TABLE " + ins + "; DROP TABLE " + big + "' >/dev/null");
  return f;
}

void report(const char* work, long rows, double ours, std::optional<double> shell,
            std::optional<double> pg) {
  std::printf("%-8s %9ld rows  ours %8.3f s (%10.0f rows/s)", work, rows, ours, rows / ours);
  if (shell) std::printf("  sqlite3 %8.3f s  ours/sqlite3 %5.2f", *shell, ours / *shell);
  if (pg) std::printf("  psql %8.3f s  ours/psql %5.2f", *pg, ours / *pg);
  std::printf("\n");
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_db [FETCH-ROWS [INSERT-ROWS]]\n\nFetches and inserts through the embedded database; FETCH-ROWS is a\nmultiple of 1000 (default 1000000), INSERT-ROWS defaults to 100000.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  const long fetchRows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long insertRows = argc > 2 ? std::atol(argv[2]) : 100000;
  if (fetchRows < 1 || insertRows < 1 || fetchRows % 1000 != 0) {
    std::fprintf(stderr, "usage: bench_db [fetch rows, a multiple of 1000] [insert rows]\n");
    return 2;
  }
  std::string tmpl = (fs::temp_directory_path() / "bench_dbXXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  core::setEnv("HALVEC_DATA_DIR", (dir / "halvec").string());
  int status = 1;
  {
    db::ErrorRecord err;
    db::Server server;
    db::ServiceContext svc;
    db::UserSession os;
    server.attach("", err);
    svc.setServer(server);
    if (svc.beginSession(os, db::Credentials::External, 0, err) != db::CallStatus::Success) {
      std::fprintf(stderr, "logon: %s\n", std::string(err.text()).c_str());
      return 1;
    }
    db::Session& s = *svc.session();
    // The rows to fetch: a thousand, crossed with themselves as often as needed.
    const long side = 1000;
    bool ready = ok(s.execute("CREATE TABLE INS (ID NUMBER(10), NAME VARCHAR2(30), AMOUNT NUMBER(10,2))"), "create") &&
                 ok(s.execute("CREATE TABLE HVINS (ID NUMBER(10), NAME VARCHAR2(30), AMOUNT NUMBER(10,2))"), "create") &&
                 ok(s.execute("CREATE TABLE SMALL (ID NUMBER(10), NAME VARCHAR2(30), AMOUNT NUMBER(10,2))"), "create") &&
                 ok(s.execute("CREATE TABLE BIG (ID NUMBER(10), NAME VARCHAR2(30), AMOUNT NUMBER(10,2))"), "create");
    for (long i = 1; ready && i <= side; ++i) {
      db::Statement st;
      ready = ok(st.prepare(s, "INSERT INTO SMALL VALUES (:1, :2, :3)"), "prepare") &&
              ok(st.bind(1, std::int64_t{i}), "bind") && ok(st.bind(2, nameOf(i)), "bind") &&
              ok(st.bind(3, amountOf(i)), "bind") && ok(st.execute(), "insert");
    }
    ready = ready &&
            ok(s.execute("INSERT INTO BIG SELECT (A.ID - 1) * " + std::to_string(side) +
                         " + B.ID, B.NAME, B.AMOUNT FROM SMALL A, SMALL B WHERE A.ID <= " +
                         std::to_string(fetchRows / side)),
               "fill") &&
            ok(s.commit(), "commit");
    db::Host host;
    if (ready && svc.host(host, err) == db::CallStatus::Success) {
      bool fetched = false, inserted = false, embedded = false;
      const double fetch = seconds([&] { return oursFetch(host, fetchRows); }, fetched);
      const double insert = seconds([&] { return oursInsert(svc, insertRows); }, inserted);
      const double hvInsert = seconds([&] { return embeddedInsert(s, insertRows); }, embedded);
      std::vector<double> queryTimes;
      bool queried = fetched;
      for (const Query& q : queries()) {
        if (!queried) break;
        queryTimes.push_back(seconds([&] { return oursQuery(s, q.ours); }, queried));
        if (!queried) std::fprintf(stderr, "%s: failed\n", q.name);
      }
      if (fetched && inserted && embedded && queried) {
        const Figures shell = sqliteShell(dir, fetchRows, insertRows);
        const Figures pg = postgres(dir, fetchRows, insertRows);
        std::printf("ratio = our time / their time (below 1: we are faster)\n");
        report("fetch", fetchRows, fetch, shell.fetch, pg.fetch);
        report("insert", insertRows, insert, shell.insert, pg.insert);
        report("hv-ins", insertRows, hvInsert, shell.insert, pg.insert);
        const auto qs = queries();
        for (std::size_t k = 0; k < qs.size(); ++k)
          report(qs[k].name, fetchRows, queryTimes[k],
                 k < shell.queries.size() ? shell.queries[k] : std::nullopt, std::nullopt);
        status = 0;
      }
    }
    host.logoff();
    svc.endSession(err);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
