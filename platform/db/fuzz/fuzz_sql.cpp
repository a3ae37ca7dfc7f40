// libFuzzer target over the dialect and the storage: any bytes are one
// statement for a session on a small database (two tables with a few rows).
// The statement is translated and run, and up to a hundred rows fetched; it
// must not crash, hang or leak, and a refusal must carry an error number and
// text. Each run ends with a rollback, so data written stays out of the next.
// fuzz_replay_main.cpp runs it over the kept corpus in every build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/environment.h"
#include "db/session.h"
#include "db/statement.h"

namespace {

// The database in a folder of its own, removed at exit.
struct Fixture {
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fuzzsqlXXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    if (!db::Session::logon("/", db::kLogonNormal, session)) std::abort();
    for (const char* sql : {
             "CREATE TABLE t (id NUMBER(6) PRIMARY KEY, v VARCHAR2(10), n NUMBER(8,2), d DATE)",
             "CREATE TABLE u (id NUMBER, t_id NUMBER REFERENCES t (id), c CHAR(3))",
             "INSERT INTO t VALUES (1, 'one', 1.5, TO_DATE('2024-01-31', 'YYYY-MM-DD'))",
             "INSERT INTO t VALUES (2, 'Two', NULL, NULL)",
             "INSERT INTO t VALUES (3, NULL, -2.25, TO_DATE('2020-02-29', 'YYYY-MM-DD'))",
             "INSERT INTO u VALUES (10, 1, 'ab')",
             "INSERT INTO u VALUES (11, NULL, NULL)",
         })
      if (!session->execute(sql)) std::abort();
    if (!session->commit()) std::abort();
  }
  ~Fixture() {
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<db::Session> session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  db::Session* session = fixture.session.get();
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  db::Statement stmt;
  db::Status st = stmt.prepare(*session, sql);
  if (st) st = stmt.execute();
  for (int rows = 0; st && stmt.isQuery() && rows < 100; ++rows) {
    st = stmt.fetch();
    for (int i = 1; st && i <= stmt.columnCount(); ++i) (void)db::toText(stmt.value(i));
  }
  if (!st && st.number != db::err::kNoDataFound && (st.number == 0 || st.text.empty())) {
    std::fprintf(stderr, "refused without a clear error: %d '%s'\n", st.number, st.text.c_str());
    std::abort();
  }
  (void)session->rollback();
  return 0;
}
