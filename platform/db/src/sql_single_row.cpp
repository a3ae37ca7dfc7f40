// HV_ONE_ROW: the aggregate behind a scalar subquery (dialect_subquery.cpp):
// the value of its one row, NULL for none, the single-row error for more.
#include "sql_function_args.h"
#include "sql_functions.h"

namespace db::detail {

namespace {

// Zeroed by the storage at first use; the value is a copy the final step frees.
struct OneRow {
  long long rows;
  sqlite3_value* first;
};

void oneStep(sqlite3_context* ctx, int, sqlite3_value** v) {
  auto* s = static_cast<OneRow*>(sqlite3_aggregate_context(ctx, sizeof(OneRow)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  if (s->rows++ == 0) s->first = sqlite3_value_dup(v[0]);
}

void oneFinal(sqlite3_context* ctx) {
  auto* s = static_cast<OneRow*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->rows == 0) return sqlite3_result_null(ctx);
  if (s->rows > 1) {
    const Status st{1427, "single-row subquery returns more than one row"};
    connOf(ctx).state().functionError = st;
    resultError(ctx, st.text);
  } else if (s->first) {
    sqlite3_result_value(ctx, s->first);
  } else {
    sqlite3_result_error_nomem(ctx);
  }
  sqlite3_value_free(s->first);
  s->first = nullptr;
}

}  // namespace

void registerSingleRow(Connection& c) {
  sqlite3_create_function_v2(c.db(), "HV_ONE_ROW", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, &c, nullptr, oneStep,
                             oneFinal, nullptr);
}

}  // namespace db::detail
