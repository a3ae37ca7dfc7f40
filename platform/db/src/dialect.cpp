// The server dialect: statements as the library and Halvec programs send them, translated into the storage's SQL.
#include "db/dialect.h"

#include <algorithm>

#include "db/units.h"

#include "connection.h"
#include "dialect_calls.h"
#include "dialect_commands.h"
#include "dialect_ctas.h"
#include "dialect_locks.h"
#include "dialect_rewrite.h"
#include "from_clause.h"
#include "object_values.h"
#include "select_types.h"
#include "sql_arithmetic.h"
#include "sql_text.h"
#include "table_ddl.h"
#include "unit_statements.h"
#include "view_ddl.h"

namespace db {

namespace {

using common::Tok;
using detail::isWord;
using detail::SqlToken;
using detail::SqlTokens;

// A savepoint name: a word (folded to upper case) or a quoted name.
bool savepointName(const SqlToken& t, std::string& out) {
  if (!detail::isName(t)) return false;
  out = detail::nameOf(t);
  return true;
}

Status transactionControl(const SqlTokens& t, Translation& out, bool& handled) {
  handled = true;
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
  handled = false;
  return {};
}

// A plain query of one table (no join, grouping, DISTINCT or set operator)
// reads the address of each row as a hidden last column, so that a later
// statement can name the row it fetched (WHERE ROWID = :address).
void addRowAddress(SqlTokens& t, Translation& out) {
  if (!isWord(t[0], "SELECT") || t.size() < 4 || isWord(t[1], "DISTINCT") || isWord(t[1], "UNIQUE"))
    return;
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    if (t[i].tok == Tok::RParen) --depth;
    if (depth != 0) continue;
    if (isWord(t[i], "FROM")) {
      if (from) return;
      from = i;
    } else if (isWord(t[i], "GROUP") || isWord(t[i], "UNION") || isWord(t[i], "INTERSECT") ||
               isWord(t[i], "MINUS") || isWord(t[i], "EXCEPT")) {
      return;
    }
  }
  if (!from) return;
  // One table, read by the grammar: no join, comma item, group or subquery.
  const detail::FromList list = detail::parseFromList(t, from + 1, t.size());
  if (list.items.size() != 1 || list.items[0].kind != detail::FromItem::Kind::Table) return;
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(from), detail::madeToken(Tok::Comma, ","));
  // The storage's other spelling of ROWID: the ROWID the user wrote is
  // checked (a view has none), the hidden address is not.
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(from + 1), detail::madeToken(Tok::Identifier, "_ROWID_"));
  out.rowAddress = true;
}

// A trailing FOR UPDATE [OF columns] [NOWAIT] of a query: the session takes
// the write lock; the clause itself is cut.
Status forUpdate(SqlTokens& t, Translation& out, bool rowAddress) {
  if (!(isWord(t[0], "SELECT") || isWord(t[0], "WITH"))) return {};
  int depth = 0;
  std::size_t i = 0;
  for (; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    if (t[i].tok == Tok::RParen) --depth;
    if (depth == 0 && isWord(t[i], "FOR") && i + 1 < t.size() && isWord(t[i + 1], "UPDATE"))
      break;
  }
  if (i == t.size()) return {};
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
  t.resize(i);
  if (rowAddress) addRowAddress(t, out);
  return {};
}

Status translateWith(detail::Connection& conn, std::string_view text, Translation& out, bool rowAddress);

// Between the rewriting's steps: a long statement ends on request, as a
// running one does.
Status goOn(detail::Connection& conn) {
  return conn.interruptRequested() ? fail(err::kCancelled) : Status{};
}

}  // namespace

namespace detail {

DdlEvent ddlEvent(const SqlTokens& t, std::string kind, std::string owner, std::string name) {
  DdlEvent e;
  e.operation = isWord(t[0], "CREATE") ? DdlOperation::Create
                : isWord(t[0], "DROP") ? DdlOperation::Drop : DdlOperation::Alter;
  e.kind = std::move(kind);
  e.owner = std::move(owner);
  e.name = std::move(name);
  return e;
}

}  // namespace detail

namespace {

// The kind of object a DDL statement of the storage works on: the first
// object word after its verb.
std::string storageDdlKind(const SqlTokens& t) {
  for (std::size_t i = 1; i < t.size() && i < 5; ++i)
    for (std::string_view w : {"TABLE", "VIEW", "INDEX", "TRIGGER"})
      if (isWord(t[i], w)) return std::string(w);
  return "TABLE";
}

// The object a DDL statement of the storage names, for "NameFromLastDDL".
std::string ddlObjectOf(const SqlTokens& t) {
  if (!(isWord(t[0], "CREATE") || isWord(t[0], "DROP") || isWord(t[0], "ALTER"))) return {};
  for (const auto& k : t)
    if (!k.stored.empty()) return k.stored.substr(k.stored.find('.') + 1);
  return {};
}

// CREATE [OR REPLACE] VIEW name [(columns)] AS query: the query as sent, and
// whether OR REPLACE was given (the words are taken out; the storage lacks them).
bool viewHead(SqlTokens& t, std::string_view text, std::string& query) {
  if (t.size() < 4 || !isWord(t[0], "CREATE")) return false;
  std::size_t i = 1;
  const bool replace = isWord(t[1], "OR") && isWord(t[2], "REPLACE");
  if (replace) i = 3;
  if (i >= t.size() || !isWord(t[i], "VIEW")) return false;
  int depth = 0;
  for (std::size_t k = i + 1; k < t.size(); ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[k], "AS") && k + 1 < t.size()) {
      std::size_t end = t.back().offset + t.back().text.size();
      query = std::string(text.substr(t[k + 1].offset, end - t[k + 1].offset));
      break;
    }
  }
  if (replace) t.erase(t.begin() + 1, t.begin() + 3);
  return replace;
}

// INSERT, UPDATE and DELETE: the table written (the first resolved name),
// and the columns an UPDATE sets, for the table's triggers.
void dmlTarget(const SqlTokens& t, Translation& out) {
  const int event = isWord(t[0], "INSERT") ? 1 : isWord(t[0], "UPDATE") ? 2 : isWord(t[0], "DELETE") ? 3 : 0;
  if (!event) return;
  std::size_t i = 0;
  while (i < t.size() && t[i].stored.empty()) ++i;
  if (i == t.size()) return;
  out.dmlTable = t[i].stored;
  out.dmlEvent = event;
  if (event != 2) return;
  while (i < t.size() && !isWord(t[i], "SET")) ++i;
  int depth = 0;
  for (++i; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[i], "WHERE")) break;
    else if (depth == 0 && detail::isName(t[i]) && i + 1 < t.size() && t[i + 1].tok == Tok::Eq &&
             (t[i - 1].tok == Tok::Comma || isWord(t[i - 1], "SET")))
      out.updateColumns.push_back(detail::nameOf(t[i]));
  }
}

// ALTER TABLE name ADD COLUMN column ... DEFAULT (expression): the storage
// gets DEFAULT NULL, the expression is set after (Translation::addedDefault).
// A NOT NULL column keeps it, for the storage to add to an empty table only.
void addedDefault(SqlTokens& t, Translation& out) {
  int depth = 0;
  std::size_t at = 0;
  for (std::size_t i = 5; i + 1 < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[i], "NOT") && isWord(t[i + 1], "NULL")) return;
    else if (depth == 0 && isWord(t[i], "DEFAULT") && t[i + 1].tok == Tok::LParen) at = i + 1;
  }
  if (!at) return;
  const std::size_t close = detail::closingParen(t, at, t.size());
  if (close >= t.size()) return;
  out.addedColumn = detail::nameOf(t[5]);
  out.addedDefault = detail::render(t, at, close + 1, false);
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(at), t.begin() + static_cast<std::ptrdiff_t>(close + 1));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), detail::madeToken(Tok::KwNull, "NULL"));
}

// RENAME name TO new and ALTER TABLE name RENAME TO new rename a table
// whole (table_ddl.h); the storage's own rename would leave the catalog
// naming a table that is gone.
Status renameStatement(const SqlTokens& t, Translation& out, bool& handled) {
  handled = false;
  std::string stored, to;
  if (isWord(t[0], "RENAME")) {
    handled = true;
    if (t.size() != 4 || !detail::isName(t[1]) || !isWord(t[2], "TO") || !detail::isName(t[3]))
      return fail(err::kInvalidStatement, "RENAME name TO new_name renames a table of one's own");
    to = detail::nameOf(t[3]);
  } else if (t.size() > 4 && isWord(t[0], "ALTER") && isWord(t[1], "TABLE") && !t[2].stored.empty() &&
             isWord(t[3], "RENAME") && isWord(t[4], "TO")) {
    handled = true;
    if (t.size() != 6 || !detail::isName(t[5]))
      return fail(err::kInvalidStatement, "ALTER TABLE name RENAME TO new_name takes a name without owner");
    stored = t[2].stored;
    to = detail::nameOf(t[5]);
  } else {
    return {};
  }
  out.kind = Translation::Kind::Command;
  out.ddlObject = to;
  out.command = [stored, from = detail::nameOf(t[1]), to](detail::Connection& c) {
    return detail::renameTable(c, stored.empty() ? c.user() + "." + from : stored, to);
  };
  return {};
}

// A block or CALL statement goes whole to the block runner; its
// placeholders are bound by name, each name once.
Status blockStatement(std::string_view text, const SqlTokens& t, bool call, Translation& out) {
  if (call && (t.size() < 2 || !detail::isName(t[1])))
    return fail(err::kInvalidStatement, "CALL needs the name of a routine");
  out.kind = Translation::Kind::Block;
  out.blockText = std::string(text);
  out.blockCall = call;
  for (const auto& k : t) {
    if (k.tok != Tok::Bind || k.text.size() < 2) continue;
    SqlToken name;
    name.tok = k.text[1] == '"' ? Tok::QuotedName : Tok::Identifier;
    name.text = k.text.substr(1);
    std::string n = detail::nameOf(name);
    if (std::find(out.binds.begin(), out.binds.end(), n) == out.binds.end()) out.binds.push_back(std::move(n));
  }
  return {};
}

}  // namespace

Status Dialect::translate(detail::Connection& conn, std::string_view text, Translation& out) {
  return translateWith(conn, text, out, true);
}

Status Dialect::translatePlain(detail::Connection& conn, std::string_view text, Translation& out) {
  return translateWith(conn, text, out, false);
}

namespace {

Status translateWith(detail::Connection& conn, std::string_view text, Translation& out, bool rowAddress) {
  out = Translation{};
  bool unitStatement = false;
  Status st = detail::translateUnitStatement(conn, text, out, unitStatement);
  if (!st || unitStatement) return st;
  SqlTokens t;
  st = detail::scanSql(text, t);
  if (!st || !(st = goOn(conn))) return st;
  if (!t.empty() && t.back().tok == Tok::Semicolon) t.pop_back();
  if (t.empty()) return fail(err::kInvalidStatement, "empty statement");
  const bool call = isWord(t[0], "CALL");
  if (isWord(t[0], "DECLARE") || (isWord(t[0], "BEGIN") && t.size() > 1) || call) {
    if (!installedBlockRunner())
      return fail(err::kInvalidStatement, "anonymous blocks are not available yet");
    return blockStatement(text, t, call, out);
  }
  for (const auto& k : t) {
    if (k.tok == Tok::Semicolon) return fail(err::kInvalidStatement, "one statement at a time");
    if (k.tok == Tok::At) return Status{2019, "database links are not available"};
  }

  bool handled = false;
  if (!(st = transactionControl(t, out, handled)) || handled) return st;
  // The storage's own transaction and maintenance statements would bypass the session.
  for (std::string_view w : {"BEGIN", "END", "RELEASE", "PRAGMA", "ATTACH", "DETACH", "VACUUM",
                             "REINDEX", "ANALYZE"})
    if (isWord(t[0], w)) return fail(err::kInvalidStatement, "statement not open to users");
  if (!(st = detail::translateCommand(conn, t, out, handled)) || handled) return st;
  if (!(st = detail::translateLockOrTransaction(conn, text, t, out, handled)) || handled) return st;
  if (!(st = detail::translateCreateTableAs(text, t, out, handled)) || handled) return st;
  if (!(st = detail::translateCreateObjectTable(t, out, handled)) || handled) return st;

  const bool replaceView = viewHead(t, text, out.viewText);
  if (!(st = forUpdate(t, out, rowAddress))) return st;
  if (!(st = detail::quoteReservedLabels(t))) return st;
  if (!(st = detail::addHeadings(t))) return st;
  if (!(st = detail::rewriteStandardForms(t))) return st;
  if (!(st = detail::resolveTableNames(conn, t)) || !(st = goOn(conn))) return st;
  if (!(st = renameStatement(t, out, handled)) || handled) return st;
  if (!(st = detail::refuseAlterTableForms(t))) return st;
  dmlTarget(t, out);
  out.itemTypes = detail::selectItemTypes(conn, t);
  out.itemDeclared = detail::setItemTypes(conn, t);
  detail::markDateArguments(conn, t);
  if (!(st = detail::rewriteDateText(conn, t))) return st;
  if (!(st = detail::rewriteLoneHaving(t))) return st;
  if (!(st = detail::rewriteTokens(conn, t, out)) || !(st = goOn(conn))) return st;
  if (!(st = detail::rewriteStoredCalls(conn, t))) return st;
  if (!(st = detail::rewriteRowids(conn, t))) return st;
  if (out.dmlEvent == 1 && !(st = detail::rewriteObjectRowInsert(conn, t, out.dmlTable))) return st;
  if (isWord(t[0], "CREATE") && t.size() > 1 && isWord(t[1], "TABLE") &&
      !(st = detail::rewriteColumnTypes(conn, t)))
    return st;
  if (isWord(t[0], "ALTER") && t.size() > 3 && isWord(t[1], "TABLE") && isWord(t[3], "ADD") &&
      !(st = detail::rewriteAddColumn(conn, t)))
    return st;
  if (!(st = detail::rewriteAssignments(conn, t))) return st;
  if (!(st = detail::rewriteTypedComparisons(conn, t)) || !(st = goOn(conn))) return st;
  if (!(st = detail::rewriteRownum(t))) return st;
  if (!(st = detail::rewriteOuterJoins(conn, t))) return st;
  // Tables' own definitions keep the storage's arithmetic (their checks are ours).
  const bool tableDdl = (isWord(t[0], "CREATE") || isWord(t[0], "ALTER")) && t.size() > 1 &&
                        isWord(t[1], "TABLE");
  if (!tableDdl && !(st = detail::rewriteArithmetic(t))) return st;
  if (!(st = goOn(conn))) return st;
  // Numbers first: the later rewrites write counts and flags of their own,
  // which stay the storage's integers.
  if (!(st = detail::rewriteNumbers(t, tableDdl)) || !(st = goOn(conn))) return st;
  if (!(st = detail::rewriteConcat(t))) return st;
  if (!(st = detail::rewriteNullOrder(t))) return st;
  if (!(st = detail::rewriteQuantified(t))) return st;
  if (!(st = detail::rewriteScalarSubqueries(t))) return st;
  if (!(st = detail::rewriteInsertQuery(conn, t)) || !(st = goOn(conn))) return st;
  if (isWord(t[0], "ALTER") && t.size() > 5 && isWord(t[1], "TABLE") && isWord(t[3], "ADD")) addedDefault(t, out);
  out.ddlObject = ddlObjectOf(t);
  if (!out.ddlObject.empty())
    for (const auto& k : t)
      if (!k.stored.empty()) {
        out.ddlStored = k.stored;
        const std::size_t dot = k.stored.find('.');
        out.ddl = detail::ddlEvent(t, storageDdlKind(t), dot == std::string::npos ? "" : k.stored.substr(0, dot),
                                   out.ddlObject);
        break;
      }
  out.sql = detail::render(t, 0, t.size(), false);
  if (!out.viewText.empty()) {
    for (const auto& k : t)
      if (!k.stored.empty()) {
        out.viewStored = k.stored;
        break;
      }
    if (!out.binds.empty()) return fail(err::kInvalidStatement, "a view has no binds");
  }
  if (replaceView) {
    out.kind = Translation::Kind::Command;
    out.command = [stored = out.viewStored, create = out.sql, query = out.viewText](
                      detail::Connection& c) { return detail::replaceView(c, stored, create, query); };
  }
  return {};
}

}  // namespace

}  // namespace db
