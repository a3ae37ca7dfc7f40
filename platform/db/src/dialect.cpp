#include "db/dialect.h"

#include "connection.h"
#include "sql_tokens.h"

namespace db {

namespace {

using detail::isWord;
using detail::SqlToken;

// A savepoint name: a word (folded to upper case) or a quoted name.
bool savepointName(const SqlToken& t, std::string& out) {
  if (t.kind == SqlToken::Kind::Word) {
    out = detail::asciiUpper(t.text);
    return true;
  }
  if (t.kind == SqlToken::Kind::QuotedName && t.text.size() > 2 && t.text.back() == '"') {
    out.clear();
    for (std::size_t i = 1; i + 1 < t.text.size(); ++i) {
      out += t.text[i];
      if (t.text[i] == '"') ++i;
    }
    return true;
  }
  return false;
}

}  // namespace

Status Dialect::translate(detail::Connection&, std::string_view text, Translation& out) {
  out = Translation{};
  std::vector<SqlToken> t = detail::sqlTokens(text);
  if (!t.empty() && t.back().text == ";") t.pop_back();
  if (t.empty()) return fail(err::kInvalidStatement, "empty statement");

  std::size_t i = 0;
  if (isWord(t[0], "COMMIT") || isWord(t[0], "ROLLBACK")) {
    const bool commit = isWord(t[0], "COMMIT");
    i = 1;
    if (i < t.size() && isWord(t[i], "WORK")) ++i;
    if (i == t.size()) {
      out.kind = commit ? Translation::Kind::Commit : Translation::Kind::Rollback;
      return {};
    }
    if (!commit && isWord(t[i], "TO")) {
      ++i;
      if (i < t.size() && isWord(t[i], "SAVEPOINT")) ++i;
      if (i + 1 == t.size() && savepointName(t[i], out.savepoint)) {
        out.kind = Translation::Kind::RollbackTo;
        return {};
      }
    }
    return fail(err::kInvalidStatement, "transaction statement not understood");
  }
  if (isWord(t[0], "SAVEPOINT")) {
    if (t.size() == 2 && savepointName(t[1], out.savepoint)) {
      out.kind = Translation::Kind::Savepoint;
      return {};
    }
    return fail(err::kInvalidStatement, "SAVEPOINT takes one name");
  }
  if (isWord(t[0], "DECLARE") || (isWord(t[0], "BEGIN") && t.size() > 1 &&
                                  !isWord(t[1], "TRANSACTION") && !isWord(t[1], "IMMEDIATE") &&
                                  !isWord(t[1], "DEFERRED") && !isWord(t[1], "EXCLUSIVE")))
    return fail(err::kInvalidStatement, "anonymous blocks are not available yet");
  // SQLite's own transaction statements would bypass the session.
  for (std::string_view w : {"BEGIN", "END", "RELEASE"})
    if (isWord(t[0], w)) return fail(err::kInvalidStatement, "use COMMIT, ROLLBACK or SAVEPOINT");

  std::size_t cut = text.size();
  if (isWord(t[0], "SELECT") || isWord(t[0], "WITH")) {
    int depth = 0;
    for (i = 0; i < t.size(); ++i) {
      if (t[i].text == "(") ++depth;
      if (t[i].text == ")") --depth;
      if (depth == 0 && isWord(t[i], "FOR") && i + 1 < t.size() && isWord(t[i + 1], "UPDATE"))
        break;
    }
    if (i < t.size()) {
      cut = t[i].offset;
      out.forUpdate = true;
      std::size_t j = i + 2;
      if (j < t.size() && isWord(t[j], "OF")) {
        ++j;
        while (j < t.size() && !isWord(t[j], "NOWAIT")) ++j;  // the column list
      }
      if (j < t.size() && isWord(t[j], "NOWAIT")) {
        out.nowait = true;
        ++j;
      }
      if (j != t.size()) return fail(err::kInvalidStatement, "FOR UPDATE clause not understood");
    }
  }
  out.sql = std::string(text.substr(0, cut));
  return {};
}

}  // namespace db
