// LOCK TABLE and SET TRANSACTION, run by the session itself.
#include "dialect_locks.h"

#include <memory>

namespace db::detail {

using common::Tok;

namespace {

// The lock modes, as the words between IN and MODE.
bool lockMode(const SqlTokens& t, std::size_t from, std::size_t to) {
  std::string mode;
  for (std::size_t i = from; i < to; ++i) {
    if (t[i].tok == Tok::QuotedName || !isName(t[i])) return false;
    if (!mode.empty()) mode += ' ';
    mode += nameOf(t[i]);
  }
  for (std::string_view m : {"ROW SHARE", "ROW EXCLUSIVE", "SHARE UPDATE", "SHARE",
                             "SHARE ROW EXCLUSIVE", "EXCLUSIVE"})
    if (mode == m) return true;
  return false;
}

// Prepares the check query as the user's own statement, so the tables are
// resolved and the user's privileges on them checked as for any query.
Status checkTables(Connection& c, const std::string& sql) {
  Status st = c.refreshPrivileges();
  if (!st) return st;
  c.beginUserPrepare();
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(c.db(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  sqlite3_finalize(raw);
  if (rc != SQLITE_OK) return c.denial().ok() ? storageStatus(c.db(), rc) : c.denial();
  return {};
}

// LOCK TABLE name {, name} IN mode MODE [NOWAIT]. The storage locks the
// whole database for writing, so every mode takes the session's write lock
// (at least as strong as the mode asks for), held to the end of the
// transaction; NOWAIT fails at once when another session holds it.
Status lockTable(Connection& c, std::string_view text, const SqlTokens& t, Translation& out) {
  auto bad = [] { return fail(err::kInvalidStatement, "LOCK TABLE name IN mode MODE [NOWAIT]"); };
  std::size_t in = 2;
  while (in < t.size() && !isWord(t[in], "IN")) ++in;
  std::size_t mode = in + 1;
  while (mode < t.size() && !isWord(t[mode], "MODE")) ++mode;
  if (in == 2 || in == t.size() || mode >= t.size() || !lockMode(t, in + 1, mode)) return bad();
  bool nowait = false;
  if (mode + 1 < t.size()) {
    if (mode + 2 != t.size() || !isWord(t[mode + 1], "NOWAIT")) return bad();
    nowait = true;
  }
  for (std::size_t i = 2; i < in; ++i)
    if (!isName(t[i]) && t[i].tok != Tok::Comma && t[i].tok != Tok::Period) return bad();
  const std::size_t end = t[in - 1].offset + t[in - 1].text.size();
  const std::string probe =
      "SELECT 1 FROM " + std::string(text.substr(t[2].offset, end - t[2].offset)) + " WHERE 1 = 0";
  Translation check;
  Status st = Dialect::translate(c, probe, check);
  if (!st) return st;
  out.command = [sql = check.sql, nowait](Connection& conn) -> Status {
    Status s = checkTables(conn, sql);
    if (!s) return s;
    return conn.beginWrite(nowait);
  };
  return {};
}

// SET TRANSACTION READ ONLY | READ WRITE | ISOLATION LEVEL SERIALIZABLE |
// ISOLATION LEVEL READ COMMITTED | USE ROLLBACK SEGMENT name [NAME 'text'].
Status setTransaction(const SqlTokens& t, Translation& out) {
  auto bad = [] { return fail(err::kInvalidStatement, "SET TRANSACTION option not understood"); };
  std::size_t n = t.size();
  if (n >= 4 && isWord(t[n - 2], "NAME") && t[n - 1].tok == Tok::StringLit) n -= 2;
  enum class What { Nothing, ReadOnly, Serializable } what = What::Nothing;
  const std::size_t i = 2;
  if (n == i + 2 && isWord(t[i], "READ") && isWord(t[i + 1], "ONLY")) what = What::ReadOnly;
  else if (n == i + 2 && isWord(t[i], "READ") && isWord(t[i + 1], "WRITE")) {
  } else if (n == i + 3 && isWord(t[i], "ISOLATION") && isWord(t[i + 1], "LEVEL") &&
             isWord(t[i + 2], "SERIALIZABLE"))
    what = What::Serializable;
  else if (n == i + 4 && isWord(t[i], "ISOLATION") && isWord(t[i + 1], "LEVEL") &&
           isWord(t[i + 2], "READ") && isWord(t[i + 3], "COMMITTED")) {
  } else if (n == i + 4 && isWord(t[i], "USE") && isWord(t[i + 1], "ROLLBACK") &&
             isWord(t[i + 2], "SEGMENT") && isName(t[i + 3])) {
  } else if (n != i || n == t.size())
    return bad();
  out.command = [what](Connection& c) -> Status {
    if (c.inWrite() || c.readOnly()) return fail(err::kSetTransactionNotFirst);
    switch (what) {
      case What::ReadOnly: return c.beginReadOnly();
      // One writer at a time: holding the write lock from the start makes
      // the transaction see and change the database alone.
      case What::Serializable: return c.beginWrite(false);
      case What::Nothing: return Status{};
    }
    return Status{};
  };
  return {};
}

}  // namespace

Status translateLockOrTransaction(Connection& c, std::string_view text, const SqlTokens& t,
                                  Translation& out, bool& handled) {
  handled = false;
  if (t.size() < 2) return {};
  const bool lock = isWord(t[0], "LOCK") && isWord(t[1], "TABLE");
  const bool set = isWord(t[0], "SET") && isWord(t[1], "TRANSACTION");
  if (!lock && !set) return {};
  handled = true;
  out.kind = Translation::Kind::Command;
  return lock ? lockTable(c, text, t, out) : setTransaction(t, out);
}

}  // namespace db::detail
