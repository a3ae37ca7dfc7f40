// The dialect's functions, registered on each connection: HV_USER, HV_CURRENT_USER, HV_SYSDATE, HV_NVL, HV_DECODE, HV_SUBSTR, HV_INSTR, HV_LENGTH.
#include "sql_functions.h"

#include "nls/nls.h"
#include "nls/standard_text.h"
#include "object_values.h"
#include "schema_objects.h"
#include "sql_function_args.h"
#include "dialect_calls.h"
#include "raw_form.h"
#include "short_number.h"
#include "sql_arithmetic.h"
#include "triggers.h"

namespace db::detail {

// Every function registered here passes &c as its user data, and this cast relies on that. A
// function registered with other user data must not call it, and the Connection must stay at the
// same address while its functions are registered.
Connection& connOf(sqlite3_context* ctx) {
  return *static_cast<Connection*>(sqlite3_user_data(ctx));
}

bool isNullArg(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string textArg(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_BLOB) {
    // The implicit conversion to characters: a NUMBER's canonical text, raw bytes in hexadecimal.
    return toText(userValue(v));
  }
  // The text is fetched before its byte count because fetching can convert the value, and the
  // count must be that of the converted UTF-8. SQL NULL yields a null pointer and so an empty
  // string. The explicit length keeps embedded zero bytes.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

void resultFailure(sqlite3_context* ctx, const Status& st) {
  // SQLite's error carries only the message here, so the whole status, with its number, is kept in
  // the session state.
  connOf(ctx).state().functionError = st;
  resultError(ctx, st.text);
}

void resultText(sqlite3_context* ctx, const std::string& s) {
  // Callers often pass a temporary string, hence SQLITE_TRANSIENT, which makes SQLite copy the
  // bytes before this returns.
  if (s.empty()) sqlite3_result_null(ctx);
  else sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void resultError(sqlite3_context* ctx, std::string_view what) {
  sqlite3_result_error(ctx, std::string(what).c_str(), static_cast<int>(what.size()));
}

bool numberArg(sqlite3_value* v, core::Number& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_BLOB: {
      const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(sqlite3_value_blob(v)),
                                           static_cast<std::size_t>(sqlite3_value_bytes(v)));
      // The short form is tried first, and the general byte form only when that does not match. A
      // blob that neither reads is no number.
      if (readShortNumber(bytes, out)) return true;
      auto n = core::Number::fromBytes(bytes);
      if (!n) return false;
      out = n.value();
      return true;
    }
    case SQLITE_INTEGER: out = core::Number::fromInt64(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: {
      auto n = core::Number::fromDouble(sqlite3_value_double(v));
      if (!n) return false;
      out = n.value();
      return true;
    }
    // Text and NULL both arrive here, NULL as the empty text, so callers that give NULL a meaning
    // of its own test isNullArg first.
    default: {
      auto n = core::Number::fromText(textArg(v));
      if (!n) return false;
      out = n.value();
      return true;
    }
  }
}

// Fractions are cut off, so 7.9 gives 7. The 0 for a non-number or a value beyond 64 bits looks
// the same as a real 0; the overload with an out parameter tells them apart.
std::int64_t intArg(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
  core::Number n;
  if (!numberArg(v, n)) return 0;
  auto i = n.trunc().toInt64();
  return i ? i.value() : 0;
}

void resultNumber(sqlite3_context* ctx, const core::Number& n) {
  const core::NumberBytes b = numberBytes(n);
  // The bytes live in a local, so SQLite has to take its own copy.
  sqlite3_result_blob(ctx, b.data.data(), b.size, SQLITE_TRANSIENT);
}

std::size_t charCount(std::string_view s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so each character counts once
  // at its lead byte. For C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does not, giving 1.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}


namespace {

// USER is the user who logged on, also inside stored code of another owner.
void fnUser(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, connOf(ctx).sessionUser()); }
// The user whose schema and privileges count now: the dictionary shows what
// that user may see, so stored code sees what its owner sees.
void fnCurrentUser(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, connOf(ctx).user()); }

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  resultText(ctx, dateText(core::Date::now()));
}

void fnNvl(sqlite3_context* ctx, int, sqlite3_value** v) {
  // The chosen argument is returned with its own storage type, without converting the second to
  // the type of the first.
  sqlite3_result_value(ctx, isNullArg(v[0]) ? v[1] : v[0]);
}

bool sameValue(sqlite3_value* a, sqlite3_value* b) {
  if (isNullArg(a) || isNullArg(b)) return isNullArg(a) && isNullArg(b);
  const bool na = sqlite3_value_type(a) == SQLITE_INTEGER || sqlite3_value_type(a) == SQLITE_FLOAT;
  const bool nb = sqlite3_value_type(b) == SQLITE_INTEGER || sqlite3_value_type(b) == SQLITE_FLOAT;
  // One storage integer or real is enough to compare both sides as numbers, so the integer 10
  // matches the text '10.0'; a side that is no number means no match. Other pairs, byte-form
  // numbers included, compare by their textArg text.
  if (na || nb) {
    core::Number x, y;
    if (numberArg(a, x) && numberArg(b, y)) return x == y;
    return false;
  }
  return textArg(a) == textArg(b);
}

// DECODE(expr, search, result, ... [, default]): NULL matches NULL.
void fnDecode(sqlite3_context* ctx, int n, sqlite3_value** v) {
  // The function is registered for any argument count, so SQLite does not check the minimum.
  if (n < 3) return resultFailure(ctx, fail(err::kArgumentCount, "DECODE"));
  int i = 1;
  // Search and result pairs are taken in order and the first match wins. With n = 6 the pairs
  // start at 1 and 3, and i ends at 5, the default. With n = 5 the same pairs leave i at 5, equal
  // to n, so there is no default and the result is NULL.
  for (; i + 1 < n; i += 2)
    if (sameValue(v[0], v[i])) {
      sqlite3_result_value(ctx, v[i + 1]);
      return;
    }
  if (i < n) sqlite3_result_value(ctx, v[i]);
  else sqlite3_result_null(ctx);
}

bool intArg(sqlite3_value* v, long long& out) {
  core::Number n;
  if (!numberArg(v, n)) return false;
  auto i = n.trunc().toInt64();
  if (!i) return false;
  out = i.value();
  return true;
}

// SUBSTR, INSTR and LENGTH count characters, as the engine's do
// (nls/standard_text.h).
void fnSubstr(sqlite3_context* ctx, int n, sqlite3_value** v) {
  for (int i = 0; i < n; ++i)
    if (isNullArg(v[i])) return sqlite3_result_null(ctx);
  const std::string s = textArg(v[0]);
  long long pos = 0, len = 0;
  // The test of n comes before v[2] is touched, since v holds only n entries.
  if (!intArg(v[1], pos) || (n > 2 && !intArg(v[2], len)))
    return resultError(ctx, "SUBSTR takes numbers");
  // A missing length is passed as nullopt, which keeps it distinct from a given length of 0. An
  // empty result becomes NULL in resultText.
  resultText(ctx, std::string(nls::substr(s, pos, n > 2 ? std::optional<std::int64_t>(len) : std::nullopt)));
}

void fnInstr(sqlite3_context* ctx, int n, sqlite3_value** v) {
  for (int i = 0; i < n; ++i)
    if (isNullArg(v[i])) return sqlite3_result_null(ctx);
  const std::string s = textArg(v[0]), sub = textArg(v[1]);
  long long pos = 1, occurrence = 1;
  if ((n > 2 && !intArg(v[2], pos)) || (n > 3 && !intArg(v[3], occurrence)))
    return resultError(ctx, "INSTR takes numbers");
  resultNumber(ctx, core::Number::fromInt64(nls::instr(s, sub, pos, occurrence)));
}

void fnLength(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  const std::string s = textArg(v[0]);
  // Empty text counts as NULL in the dialect, so its length is NULL and not 0.
  if (s.empty()) return sqlite3_result_null(ctx);
  resultNumber(ctx, core::Number::fromInt64(nls::length(s)));
}

void fnSequence(sqlite3_context* ctx, int, sqlite3_value** v, bool next) {
  std::string out;
  Status st = next ? nextValue(connOf(ctx), textArg(v[0]), out)
                   : currentValue(connOf(ctx), textArg(v[0]), out);
  if (!st) {
    connOf(ctx).state().functionError = st;
    return resultError(ctx, st.text);
  }
  // The value is taken without a test, so nextValue and currentValue must leave a readable number
  // in out whenever they succeed.
  resultNumber(ctx, core::Number::fromText(out).value());
}
void fnNextval(sqlite3_context* ctx, int n, sqlite3_value** v) { fnSequence(ctx, n, v, true); }
void fnCurrval(sqlite3_context* ctx, int n, sqlite3_value** v) { fnSequence(ctx, n, v, false); }

void fnConcat(sqlite3_context* ctx, int, sqlite3_value** v) {
  // NULL reads as empty text, so NULL joined with 'a' gives 'a', and only two empty sides give
  // NULL.
  resultText(ctx, textArg(v[0]) + textArg(v[1]));
}

void fnLastDdl(sqlite3_context* ctx, int, sqlite3_value**) {
  // The one argument the registration demands is ignored.
  resultText(ctx, connOf(ctx).state().lastDdlObject);
}

}  // namespace

void registerSqlFunctions(Connection& c) {
  struct Fn {
    const char* name;
    // SQLite selects by name and argument count, so an optional argument needs one row for each
    // count; -1 accepts any count.
    int args;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
  };
  static constexpr Fn kFns[] = {
      {"HV_USER", 0, fnUser, false},          {"HV_CURRENT_USER", 0, fnCurrentUser, false},          {"HV_SYSDATE", 0, fnSysdate, false},
      {"HV_NVL", 2, fnNvl, true},             {"HV_DECODE", -1, fnDecode, true},
      {"HV_SUBSTR", 2, fnSubstr, true},       {"HV_SUBSTR", 3, fnSubstr, true},
      {"HV_INSTR", 2, fnInstr, true},         {"HV_INSTR", 3, fnInstr, true},
      {"HV_INSTR", 4, fnInstr, true},         {"HV_LENGTH", 1, fnLength, true},
      {"HV_TO_CHAR", 1, fnToChar, false},     {"HV_TO_CHAR", 2, fnToChar, false},
      {"HV_TO_NUMBER", 1, fnToNumber, true},  {"HV_TO_NUMBER", 2, fnToNumber, true},
      {"HV_TO_DATE", 1, fnToDate, false},     {"HV_TO_DATE", 2, fnToDate, false},
      {"HV_NUMBER_OK", 3, fnNumberOk, true},  {"HV_NUMBER_VALUE", 2, fnNumberValue, true},
      {"HV_CHAR_VALUE", 2, fnCharValue, true},  {"HV_TEXT_VALUE", 1, fnTextValue, true},
      {"HV_DATE_OK", 1, fnDateOk, true},  {"HV_DATE_VALUE", 1, fnDateValue, false},
      {"HV_NEXTVAL", 1, fnNextval, false},    {"HV_CURRVAL", 1, fnCurrval, false},    {"HV_CONCAT", 2, fnConcat, true},    {"NameFromLastDDL", 1, fnLastDdl, false},
  };
  for (const Fn& f : kFns) {
    // Innocuous: they read only their arguments and the session, so the
    // dictionary's views and the tables' checks may use them.
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // SQLite may reuse the result of a deterministic function for equal arguments, so a function
    // that depends on the clock or on changing session state must keep this false.
    if (f.deterministic) flags |= SQLITE_DETERMINISTIC;
    // The sequence functions lose the innocuous flag, and DIRECTONLY bars them from views,
    // triggers and table checks, leaving them to top-level SQL.
    if (f.f == fnNextval || f.f == fnCurrval) flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    sqlite3_create_function_v2(c.db(), f.name, f.args, flags, &c, f.f, nullptr, nullptr, nullptr);
  }
  // These add their own functions to the same connection. SQLite replaces an earlier function of
  // the same name, argument count and encoding, so names must stay distinct across the groups.
  registerTriggerFunctions(c);
  registerArithmetic(c);
  registerStandardFunctions(c);
  registerCallFunction(c);
  registerSingleRow(c);
  registerRawFunctions(c);
  registerObjectFunctions(c);
}

}  // namespace db::detail
