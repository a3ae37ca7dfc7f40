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
// With --instructions the same works run against the shell counted in
// instructions by callgrind: ours in a child of this program (--ours) that
// counts only inside each measured work, the shell's each as a whole
// process less its start-up.
//
//   bench_db [--instructions] [fetch rows] [insert rows]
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

// Every measured work runs through this one function, so that callgrind can
// count exactly its instructions (collection toggled on its entry and exit, a
// dump after each call); C linkage gives it a name callgrind matches as is.
extern "C" [[gnu::noinline]] double benchDbTimedWork(const std::function<bool()>& work, bool& ok) {
  const auto t0 = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

namespace {

namespace fs = std::filesystem;

double seconds(const std::function<bool()>& work, bool& ok) { return benchDbTimedWork(work, ok); }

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

// The sqlite3 shell's side: a database file holding the same rows and one
// command for each work, in the order of the figures (fetch, insert, queries).
struct ShellWork {
  std::string command;  // for sh, output to /dev/null
  fs::path input;       // standard input, when not empty
};

// The shell on the database file of `dir`, running `sql` when not empty.
std::string shellOn(const fs::path& dir, const std::string& sql = {}) {
  return "sqlite3 " + quoted(dir / "shell.db") + (sql.empty() ? "" : " '" + sql + "'");
}

std::optional<std::vector<ShellWork>> shellWorks(const fs::path& dir, long fetchRows, long insertRows) {
  if (!sh("command -v sqlite3 >/dev/null 2>&1")) {
    std::printf("sqlite3 shell: not installed, skipped\n");
    return std::nullopt;
  }
  const std::string setup =
      "CREATE TABLE ins (id INTEGER, name TEXT, amount NUMERIC);"
      "CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " + std::to_string(fetchRows) + ") SELECT i AS id, 'name' || i AS name, "
      "(i % 100000) + (i % 100) / 100.0 AS amount FROM n;";
  const fs::path script = dir / "shell_insert.sql";
  if (!sh(shellOn(dir) + " \"PRAGMA journal_mode=WAL;" + setup + "\" >/dev/null") ||
      !writeInsertScript(script, insertRows, "ins"))
    return std::nullopt;
  std::vector<ShellWork> works{{shellOn(dir, "SELECT id, name, amount FROM big"), {}}, {shellOn(dir), script}};
  for (const Query& q : queries()) works.push_back({shellOn(dir, q.shell), {}});
  return works;
}

struct Figures {
  std::optional<double> fetch, insert;
  std::vector<std::optional<double>> queries;
};

Figures sqliteShell(const fs::path& dir, long fetchRows, long insertRows) {
  Figures f;
  const auto works = shellWorks(dir, fetchRows, insertRows);
  if (!works) return f;
  for (std::size_t k = 0; k < works->size(); ++k) {
    const ShellWork& w = (*works)[k];
    bool done = false;
    const double t = seconds([&] {
      return sh(w.command + (w.input.empty() ? "" : " < " + quoted(w.input)) + " >/dev/null");
    }, done);
    const std::optional<double> got = done ? std::optional<double>(t) : std::nullopt;
    if (k == 0) f.fetch = got;
    else if (k == 1) f.insert = got;
    else f.queries.push_back(got);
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

// The works' names and row counts, in the order they run.
std::vector<std::pair<std::string, long>> workNames(long fetchRows, long insertRows) {
  std::vector<std::pair<std::string, long>> out{{"fetch", fetchRows}, {"insert", insertRows},
                                                {"hv-ins", insertRows}};
  for (const Query& q : queries()) out.emplace_back(q.name, fetchRows);
  return out;
}

// Logs on to a fresh embedded database in `dir`, fills BIG with `fetchRows`
// rows and runs our works; their seconds in `times` (fetch, insert, hv-ins,
// the queries). False, with the reason on standard error, when any fails.
bool runOurs(const fs::path& dir, long fetchRows, long insertRows, std::vector<double>& times) {
  core::setEnv("HALVEC_DATA_DIR", (dir / "halvec").string());
  db::ErrorRecord err;
  db::Server server;
  db::ServiceContext svc;
  db::UserSession os;
  server.attach("", err);
  svc.setServer(server);
  if (svc.beginSession(os, db::Credentials::External, 0, err) != db::CallStatus::Success) {
    std::fprintf(stderr, "logon: %s\n", std::string(err.text()).c_str());
    return false;
  }
  db::Session& s = *svc.session();
  // The rows to fetch and query, the same as the shell's (ids 1..N, names
  // 'name' || id, amounts id mod 100000 plus the last two digits as cents):
  // the ids from a thousand rows crossed with themselves as often as needed.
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
          ok(s.execute("INSERT INTO BIG SELECT K, 'name' || K, MOD(K, 100000) + MOD(K, 100) / 100 FROM "
                       "(SELECT (A.ID - 1) * " + std::to_string(side) + " + B.ID K FROM SMALL A, SMALL B WHERE A.ID <= " +
                       std::to_string(fetchRows / side) + ")"),
             "fill") &&
          ok(s.commit(), "commit");
  db::Host host;
  bool done = ready && svc.host(host, err) == db::CallStatus::Success;
  if (done) {
    times.push_back(seconds([&] { return oursFetch(host, fetchRows); }, done));
    if (done) times.push_back(seconds([&] { return oursInsert(svc, insertRows); }, done));
    if (done) times.push_back(seconds([&] { return embeddedInsert(s, insertRows); }, done));
    for (const Query& q : queries()) {
      if (!done) break;
      times.push_back(seconds([&] { return oursQuery(s, q.ours); }, done));
      if (!done) std::fprintf(stderr, "%s: failed\n", q.name);
    }
  }
  host.logoff();
  svc.endSession(err);
  return done;
}

int wallTimes(const fs::path& dir, long fetchRows, long insertRows) {
  std::vector<double> ours;
  if (!runOurs(dir, fetchRows, insertRows, ours)) return 1;
  const Figures shell = sqliteShell(dir, fetchRows, insertRows);
  const Figures pg = postgres(dir, fetchRows, insertRows);
  std::printf("wall time; ratio = our time / their time (below 1: we are faster)\n");
  const auto names = workNames(fetchRows, insertRows);
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::optional<double> sh, p;
    if (k == 0) sh = shell.fetch, p = pg.fetch;
    else if (k <= 2) sh = shell.insert, p = pg.insert;
    else if (k - 3 < shell.queries.size()) sh = shell.queries[k - 3];
    report(names[k].first.c_str(), names[k].second, ours[k], sh, p);
  }
  return 0;
}

// --- instruction counts ------------------------------------------------------

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number after `key` in `text`, or nothing.
std::optional<unsigned long long> countAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  std::string digits;
  for (std::size_t i = at + key.size(); i < text.size() && text[i] != '\n'; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  if (digits.empty()) return std::nullopt;
  return std::stoull(digits);
}

// The instructions callgrind counts in the whole of `command` (a process of
// the sqlite3 shell), or nothing when it fails.
std::optional<unsigned long long> shellInstructions(const fs::path& dir, const ShellWork& w) {
  const fs::path log = dir / "shell.vg";
  const bool done = sh("valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=" +
                       quoted(log) + " " + w.command +
                       (w.input.empty() ? "" : " < " + quoted(w.input)) + " >/dev/null");
  return done ? countAfter(slurp(log), "Collected :") : std::nullopt;
}

// Runs our works in a child of this program under callgrind, counting only
// inside benchDbTimedWork with a dump after each, and the shell's works
// each as a whole process under callgrind, less its start-up (an empty
// statement on the same file), so that fixed costs on either side do not
// decide a ratio; prints each work's counts, per row, and its ratio.
int instructionCounts(const fs::path& dir, long fetchRows, long insertRows) {
  if (!sh("command -v valgrind >/dev/null 2>&1")) {
    std::printf("instruction counts: valgrind is not installed (apt-get install valgrind), skipped\n");
    return 0;
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path out = dir / "ours.cg";
  if (ec || !sh("valgrind --tool=callgrind --collect-atstart=no --toggle-collect=benchDbTimedWork "
                "--dump-after=benchDbTimedWork --callgrind-out-file=" + quoted(out) +
                " --log-file=" + quoted(dir / "ours.vg") + " " + quoted(self) + " --ours " +
                std::to_string(fetchRows) + " " + std::to_string(insertRows) + " >/dev/null")) {
    std::fprintf(stderr, "instruction counts: our run under callgrind failed\n");
    return 1;
  }
  const auto names = workNames(fetchRows, insertRows);
  std::vector<unsigned long long> ours;
  for (std::size_t k = 1; k <= names.size(); ++k) {
    const auto n = countAfter(slurp(out.string() + "." + std::to_string(k)), "totals:");
    if (!n) {
      std::fprintf(stderr, "instruction counts: no dump %zu of our run\n", k);
      return 1;
    }
    ours.push_back(*n);
  }
  const fs::path shellDir = dir / "shell";
  fs::create_directories(shellDir);
  const auto works = shellWorks(shellDir, fetchRows, insertRows);
  std::optional<unsigned long long> start;
  if (works) start = shellInstructions(shellDir, {shellOn(shellDir, "SELECT 1"), {}});
  std::printf("\ninstructions (callgrind; the sqlite3 shell's start-up, %llu, taken off its counts)\n",
              start.value_or(0));
  std::printf("%-8s %9s %15s %9s %15s %9s %7s\n", "work", "rows", "ours", "per row", "sqlite3",
              "per row", "ratio");
  int met = 0, compared = 0;
  std::string missed;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto& [name, rows] = names[k];
    std::printf("%-8s %9ld %15llu %9.0f", name.c_str(), rows, ours[k], double(ours[k]) / rows);
    const std::size_t shellIndex = k == 0 ? 0 : k <= 2 ? 1 : k - 1;
    const auto theirs = works && start ? shellInstructions(shellDir, (*works)[shellIndex]) : std::nullopt;
    if (theirs && *theirs > *start) {
      const double net = double(*theirs - *start);
      const double r = double(ours[k]) / net;
      std::printf(" %15.0f %9.0f %7.2f", net, net / rows, r);
      ++compared;
      if (r <= 1.0) ++met;
      else missed += (missed.empty() ? "" : ", ") + name;
    }
    std::printf("\n");
  }
  std::printf("target ours/sqlite3 <= 1.0 in instructions: met %d of %d%s%s\n", met, compared,
              missed.empty() ? "" : "; missed: ", missed.c_str());
  return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_db [--instructions] [FETCH-ROWS [INSERT-ROWS]]\n\n"
    "Fetches, inserts and queries through the embedded database against the\n"
    "sqlite3 shell and psql, in wall time; with --instructions, against the\n"
    "sqlite3 shell in instructions counted by callgrind. FETCH-ROWS is a\n"
    "multiple of 1000 (default 1000000), INSERT-ROWS defaults to 100000.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {"--instructions", "--ours"})) return *rc;
  // --ours: only our works, for the run under callgrind.
  const std::string mode = argc > 1 && argv[1][0] == '-' ? argv[1] : "";
  const int first = mode.empty() ? 1 : 2;
  const long fetchRows = argc > first ? std::atol(argv[first]) : 1000000;
  const long insertRows = argc > first + 1 ? std::atol(argv[first + 1]) : 100000;
  if (fetchRows < 1 || insertRows < 1 || fetchRows % 1000 != 0) {
    std::fprintf(stderr, "usage: bench_db [--instructions] [fetch rows, a multiple of 1000] [insert rows]\n");
    return 2;
  }
  std::string tmpl = (fs::temp_directory_path() / "bench_dbXXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  int status = 1;
  if (mode == "--ours") {
    std::vector<double> times;
    status = runOurs(dir, fetchRows, insertRows, times) ? 0 : 1;
  } else if (mode == "--instructions") {
    status = instructionCounts(dir, fetchRows, insertRows);
  } else {
    status = wallTimes(dir, fetchRows, insertRows);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
