// Stored functions called in SQL: [owner.]package.function(...) and [owner.]function(...) naming a stored unit.
#include "dialect_calls.h"

#include <algorithm>

#include "db/units.h"
#include "dialect_names.h"
#include "nls/nls.h"
#include "object_values.h"
#include "raw_form.h"
#include "select_types.h"
#include "sql_function_args.h"
#include "unit_store.h"

namespace db::detail {

using common::Tok;

namespace {

std::string text(sqlite3_stmt* s, int col) {
  const Value v = columnValue(s, col);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return toText(v);
}

// A unit of that owner, name and type, or the one a synonym names (the
// user's, else a public one, through chains); true with its owner and name.
bool findUnit(Connection& c, const std::string* owner, const std::string& name,
              std::string_view type, std::string& ownerOut, std::string& nameOut) {
  bool found = false;
  auto probe = [&](const std::string& o, const std::string& n) {
    (void)c.run(R"(SELECT owner FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
                {o, n, std::string(type)}, [&](sqlite3_stmt* s) {
                  found = true;
                  ownerOut = text(s, 0);
                  nameOut = n;
                });
    return found;
  };
  if (owner) {
    if (probe(*owner, name)) return true;
    std::string o = *owner, n = name;
    return followSynonyms(c, o, n) && probe(o, n);
  }
  if (probe(c.user(), name)) return true;
  std::string o, n;
  return unqualifiedSynonym(c, c.user(), name, o, n) && probe(o, n);
}


bool mayExecute(Connection& c, const std::string& owner, const std::string& name) {
  if (asciiUpper(owner) == asciiUpper(c.user())) return true;
  bool ok = false;
  (void)c.run(R"(SELECT 1 FROM "SYS.OBJECT_PRIVS" p JOIN "SYS.OBJECTS" o ON o.object_id = p.object_id
                 WHERE o.owner = ?1 AND o.name = ?2 AND o.type IN ('PACKAGE', 'FUNCTION')
                 AND p.privilege = 'EXECUTE' AND p.grantee IN (?3, 'PUBLIC')
                 UNION ALL SELECT 1 FROM "SYS.SYSTEM_PRIVS" WHERE grantee IN (?3, 'PUBLIC')
                 AND privilege = 'EXECUTE ANY PROCEDURE')",
              {owner, name, c.user()}, [&](sqlite3_stmt*) { ok = true; });
  return ok;
}

// HV_CALL(owner, package, name, args...), and HV_CALL_TYPED(owner, package,
// name, kinds, args...) where kinds has a 'D' for each argument that is a DATE.
void callWith(sqlite3_context* ctx, int argc, sqlite3_value** v, bool typed) {
  Connection& c = connOf(ctx);
  auto fail = [&](Status st) {
    c.state().functionError = st;
    resultError(ctx, st.text);
  };
  const int first = typed ? 4 : 3;
  if (argc < first) return fail(db::fail(err::kInvalidStatement, "a stored function call needs its owner and name"));
  RoutineCall call{textArg(v[0]), textArg(v[1]), textArg(v[2]), {}, {}};
  const std::string kinds = typed ? textArg(v[3]) : std::string();
  for (int i = first; i < argc; ++i) {
    call.args.push_back(userValue(v[i]));
    call.dates.push_back(static_cast<std::size_t>(i - first) < kinds.size() && kinds[i - first] == 'D');
  }
  const std::string unit = call.package.empty() ? call.name : call.package;
  // Checked at each call, not only when the statement was written: a view
  // calls with its definer's text, and runs as whoever reads it.
  if (!mayExecute(c, call.owner, unit))
    return fail(db::fail(err::kInsufficientPrivileges, call.owner + "." + unit));
  std::string status;
  (void)c.run(R"(SELECT status FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                 AND type IN ('PACKAGE BODY', 'FUNCTION') ORDER BY type = 'FUNCTION' DESC)",
              {call.owner, unit}, [&](sqlite3_stmt* s) {
                if (status.empty()) status = text(s, 0);
              });
  if (status == "INVALID") {
    // Left INVALID by DDL of what it depends on: compiled again now, as at
    // any next use; only a unit that still does not compile has errors.
    bool valid = false;
    Status st = call.package.empty() ? revalidateUnit(c, call.owner, unit, "FUNCTION", valid)
                                     : revalidateUnit(c, call.owner, unit, "PACKAGE", valid);
    if (st && valid && !call.package.empty()) st = revalidateUnit(c, call.owner, unit, "PACKAGE BODY", valid);
    if (!st) return fail(st);
    if (!valid) {
      // Named as invalid with the stored errors that say why, as a call
      // from a block names them.
      std::string why = call.owner + "." + unit + " is invalid; its errors:";
      (void)c.run(R"(SELECT o.type, e.line, e.position, e.text FROM "SYS.ERRORS" e
                     JOIN "SYS.OBJECTS" o ON o.object_id = e.object_id
                     WHERE o.owner = ?1 AND o.name = ?2 ORDER BY o.type, e.sequence)",
                  {call.owner, unit}, [&](sqlite3_stmt* s) {
                    // A package's errors say which part they are in.
                    if (!call.package.empty()) why += " " + nls::toLower(text(s, 0)) + ":";
                    why += " " + text(s, 1) + "/" + text(s, 2) + " " + text(s, 3) + ";";
                  });
      if (why.back() == ';') why.pop_back();
      return fail(Status{4063, why});
    }
  }
  auto runner = installedRoutineRunner();
  if (!runner || !c.session())
    return fail(Status{6575, "stored functions cannot run in this database: no runner is installed"});
  Value result;
  // Called from the library store's own statement, the function is still user code.
  const Connection::LibraryTables closed(c, false);
  Status st = runner->call(*c.session(), call, result);
  if (!st) return fail(st);
  struct Visitor {
    sqlite3_context* ctx;
    void operator()(const Null&) const { sqlite3_result_null(ctx); }
    void operator()(std::int64_t x) const { resultNumber(ctx, core::Number::fromInt64(x)); }
    void operator()(double x) const {
      auto n = core::Number::fromDouble(x);
      if (!n) return resultFailure(ctx, numberFailure(n.status()));
      resultNumber(ctx, n.value());
    }
    void operator()(const std::string& s) const { resultText(ctx, s); }
    void operator()(const Bytes& b) const { resultRaw(ctx, b); }
    void operator()(const core::Number& n) const { resultNumber(ctx, n); }
  };
  std::visit(Visitor{ctx}, result);
}

void fnCall(sqlite3_context* ctx, int argc, sqlite3_value** v) { callWith(ctx, argc, v, false); }
void fnCallTyped(sqlite3_context* ctx, int argc, sqlite3_value** v) { callWith(ctx, argc, v, true); }

// CREATE [OR REPLACE] VIEW name [(columns)] AS query: where the query
// starts, which may call functions as any query does; 0 for other statements.
std::size_t viewQueryStart(const SqlTokens& t) {
  if (t.size() < 2 || !isWord(t[0], "CREATE")) return 0;
  const std::size_t at = t.size() > 3 && isWord(t[1], "OR") && isWord(t[2], "REPLACE") ? 3 : 1;
  if (!isWord(t[at], "VIEW")) return 0;
  int depth = 0;
  for (std::size_t k = at + 1; k < t.size(); ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[k], "AS")) return k + 1;
  }
  return 0;
}

// Bare names of a query or DML statement that may call a stored function
// without parameters: not a column of the statement's tables, nor one of
// its tables or aliases, nor an alias or heading (a name after an operand).
class BareNames {
 public:
  BareNames(Connection& c, const SqlTokens& t) : c_(c) {
    dml_ = !t.empty() && (isWord(t[0], "SELECT") || isWord(t[0], "WITH") || isWord(t[0], "INSERT") ||
                          isWord(t[0], "UPDATE") || isWord(t[0], "DELETE"));
    if (!dml_ && (from_ = viewQueryStart(t)) > 0) dml_ = true;
    if (!dml_) return;
    for (std::size_t k = 0; k < t.size(); ++k) {
      if (t[k].stored.empty()) continue;
      tables_.push_back(t[k].stored);
      names_.push_back(t[k].stored.substr(t[k].stored.find('.') + 1));
      std::size_t n = k + 1;
      if (n < t.size() && isWord(t[n], "AS")) ++n;
      if (n < t.size() && (t[n].tok == Tok::Identifier || t[n].tok == Tok::QuotedName)) names_.push_back(nameOf(t[n]));
    }
    // Names the statement itself gives: an alias after AS (a select item's,
    // an inline view's columns), an inline view's name after its closing
    // parenthesis, a WITH query's name before AS (.
    for (std::size_t k = 0; k + 1 < t.size(); ++k) {
      const SqlToken& n = t[k + 1];
      if (n.tok != Tok::Identifier && n.tok != Tok::QuotedName) continue;
      if (isWord(t[k], "AS") || t[k].tok == Tok::RParen) aliases_.push_back({nameOf(n), k + 1});
    }
    for (std::size_t k = 0; k + 2 < t.size(); ++k)
      if ((t[k].tok == Tok::Identifier || t[k].tok == Tok::QuotedName) && isWord(t[k + 1], "AS") &&
          t[k + 2].tok == Tok::LParen)
        aliases_.push_back({nameOf(t[k]), k});
  }
  bool mayCall(const SqlTokens& t, std::size_t i, const std::vector<std::string>& parts) {
    if (!dml_ || i < from_ || (t[i].tok != Tok::Identifier && t[i].tok != Tok::QuotedName)) return false;
    if (i > 0) {
      const Tok p = t[i - 1].tok;
      if (p == Tok::Identifier || p == Tok::QuotedName || p == Tok::RParen || p == Tok::StringLit ||
          common::isNumberLiteral(p) || p == Tok::Bind || isWord(t[i - 1], "AS"))
        return false;
    }
    if (std::find(names_.begin(), names_.end(), parts[0]) != names_.end()) return false;
    // The alias a bare call gives its own item (f AS f) leaves it a call.
    for (const auto& [alias, at] : aliases_)
      if (alias == parts[0] && !(at == i + 2 && isWord(t[i + 1], "AS"))) return false;
    if (parts.size() == 1) {
      loadColumns();
      if (std::find(columns_.begin(), columns_.end(), parts[0]) != columns_.end()) return false;
    }
    return true;
  }

 private:
  void loadColumns() {
    if (columnsRead_) return;
    columnsRead_ = true;
    for (const std::string& tb : tables_)
      (void)c_.run("SELECT name FROM pragma_table_info(?1)", {tb},
                   [&](sqlite3_stmt* s) { columns_.push_back(text(s, 0)); });
  }
  Connection& c_;
  bool dml_ = false;
  std::size_t from_ = 0;  // the first token that may be a call
  bool columnsRead_ = false;
  std::vector<std::string> tables_, names_, columns_;
  std::vector<std::pair<std::string, std::size_t>> aliases_;  // with where they stand
};

SqlToken literal(const std::string& s, bool blank) {
  SqlToken k = madeToken(Tok::StringLit, quoteString(s));  // one blank before it
  if (!blank) k.gap.clear();
  return k;
}

}  // namespace

void markDateArguments(Connection& c, SqlTokens& t) {
  std::function<int(std::size_t, std::size_t)> typeOf;  // made at the first call that may be stored
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (!isName(t[i]) || !t[i].stored.empty() || (i > 0 && t[i - 1].tok == Tok::Period)) continue;
    std::size_t j = i + 1, parts = 1;
    while (j + 1 < t.size() && t[j].tok == Tok::Period && isName(t[j + 1])) {
      j += 2;
      ++parts;
    }
    if (j >= t.size() || t[j].tok != Tok::LParen) continue;
    // The dialect's and the storage's own functions are never stored calls.
    if (parts == 1 && (!isCallName(t[i]) || c.hasSqlFunction(nameOf(t[i])) ||
                       c.hasSqlFunction("HV_" + nameOf(t[i]))))
      continue;
    const std::size_t close = closingParen(t, j, t.size());
    if (close >= t.size() || close == j + 1) continue;
    if (!typeOf) typeOf = expressionTypes(c, t);
    std::vector<bool> dates;
    bool any = false;
    int depth = 0;
    std::size_t start = j + 1;
    for (std::size_t k = j + 1; k <= close; ++k) {
      if (k < close && t[k].tok == Tok::LParen) ++depth;
      else if (k < close && t[k].tok == Tok::RParen) --depth;
      else if (k == close || (depth == 0 && t[k].tok == Tok::Comma)) {
        dates.push_back(typeOf(start, k) == type::kDate);
        any = any || dates.back();
        start = k + 1;
      }
    }
    if (any) t[j].dateArgs = std::move(dates);
  }
}

Status rewriteStoredCalls(Connection& c, SqlTokens& t) {
  BareNames bare(c, t);
  // A table's checks, defaults and indexes run for whoever writes its rows:
  // they call no stored code.
  const bool tableDefinition =
      t.size() > 2 && ((isWord(t[0], "CREATE") && (isWord(t[1], "TABLE") || isWord(t[1], "INDEX") ||
                                                   (isWord(t[1], "UNIQUE") && isWord(t[2], "INDEX")))) ||
                       (isWord(t[0], "ALTER") && isWord(t[1], "TABLE")));
  auto refuse = [](const std::string& name) {
    return fail(err::kInvalidStatement, "a table's definition cannot call the stored function " + name);
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (tableDefinition && isName(t[i]) && (asciiUpper(nameOf(t[i])) == "HV_CALL" ||
                                            asciiUpper(nameOf(t[i])) == "HV_CALL_TYPED"))
      return refuse(t[i].text);
    if (!isName(t[i]) || !t[i].stored.empty() || (i > 0 && t[i - 1].tok == Tok::Period)) continue;
    // name [. name [. name]] (
    std::vector<std::string> parts{nameOf(t[i])};
    std::size_t j = i + 1;
    while (j + 1 < t.size() && parts.size() < 3 && t[j].tok == Tok::Period && isName(t[j + 1])) {
      parts.push_back(nameOf(t[j + 1]));
      j += 2;
    }
    // Without parentheses: a function without parameters, where the name
    // is no column, table or alias of the statement (owner.table.column is
    // no call either: no package bears a table's name).
    const bool call = j < t.size() && t[j].tok == Tok::LParen;
    if (!call && ((j < t.size() && t[j].tok == Tok::Period) || !bare.mayCall(t, i, parts)))
      continue;
    if (parts.size() == 1 && ((t[i].tok != Tok::Identifier && t[i].tok != Tok::QuotedName) ||
                              t[i].text.starts_with("HV_") || c.hasSqlFunction(parts[0])))
      continue;
    std::string owner, package, name;
    bool found = false;
    if (parts.size() == 3) {
      found = findUnit(c, &parts[0], parts[1], "PACKAGE", owner, package);
      name = parts[2];
    } else if (parts.size() == 2) {
      // package.function, else owner.function.
      if (findUnit(c, nullptr, parts[0], "PACKAGE", owner, package)) {
        found = true;
        name = parts[1];
      } else {
        package.clear();
        found = findUnit(c, &parts[0], parts[1], "FUNCTION", owner, name);
      }
    } else {
      found = findUnit(c, nullptr, parts[0], "FUNCTION", owner, name);
    }
    if (name.empty()) name = parts.back();
    // [owner.]type(args): the type's constructor.
    TypeRef type;
    if (!found && call && parts.size() <= 2) {
      Status st = findColumnType(c, parts.size() == 2 ? &parts[0] : nullptr, parts.back(), type, found);
      if (!st) return st;
    }
    const bool outerJoinMark = call && j + 2 < t.size() && t[j + 1].tok == Tok::Plus && t[j + 2].tok == Tok::RParen;
    if (!found && call && parts.size() >= 2 && !outerJoinMark) {
      // The storage has no dotted calls of its own (a column's (+) is no
      // call): the name is unknown.
      std::string written = parts[0];
      for (std::size_t k = 1; k < parts.size(); ++k) written += "." + parts[k];
      return fail(err::kInvalidIdentifier, written);
    }
    if (!found) continue;
    const bool constructor = !type.name.empty();
    if (tableDefinition && !constructor) {
      std::string written = parts[0];
      for (std::size_t k = 1; k < parts.size(); ++k) written += "." + parts[k];
      return refuse(written);
    }
    if (!constructor && !mayExecute(c, owner, package.empty() ? name : package))
      return fail(err::kInsufficientPrivileges, owner + "." + (package.empty() ? name : package));
    // A call with DATE arguments says which they are, so the function's
    // overloads are chosen as from a block (SQL holds a date as text).
    const std::vector<bool> dates = call && !constructor ? t[j].dateArgs : std::vector<bool>{};
    SqlTokens made;
    SqlToken fn = madeToken(Tok::Identifier, constructor ? "HV_OBJECT" : dates.empty() ? "HV_CALL" : "HV_CALL_TYPED");
    fn.gap = t[i].gap;
    made.push_back(fn);
    SqlToken open = madeToken(Tok::LParen, "(");
    open.gap.clear();
    made.push_back(call ? t[j] : open);
    made.push_back(literal(constructor ? type.owner : owner, false));
    const std::vector<const std::string*> rest =
        constructor ? std::vector<const std::string*>{&type.name} : std::vector<const std::string*>{&package, &name};
    for (const std::string* s : rest) {
      SqlToken comma = madeToken(Tok::Comma, ",");
      comma.gap.clear();
      made.push_back(comma);
      made.push_back(literal(*s, true));
    }
    if (!dates.empty()) {
      std::string kinds;
      for (const bool d : dates) kinds += d ? 'D' : '-';
      SqlToken comma = madeToken(Tok::Comma, ",");
      comma.gap.clear();
      made.push_back(comma);
      made.push_back(literal(kinds, true));
    }
    const bool noArgs = !call || (j + 1 < t.size() && t[j + 1].tok == Tok::RParen);
    if (!noArgs) {
      SqlToken comma = madeToken(Tok::Comma, ",");
      comma.gap.clear();
      made.push_back(comma);
    }
    if (!call) {
      SqlToken close = madeToken(Tok::RParen, ")");
      close.gap.clear();
      made.push_back(close);
    }
    // A bare call that is a whole select item is headed as written.
    if (!call && !t[i].itemHeading.empty()) {
      made.push_back(madeToken(Tok::KwAs, "AS"));
      made.push_back(madeToken(Tok::QuotedName, quoteName(t[i].itemHeading)));
    }
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(call ? j + 1 : j));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), made.begin(), made.end());
    i += made.size() - 1;
  }
  return {};
}

void registerCallFunction(Connection& c) {
  // Runs stored code, so it is checked where it runs rather than where it
  // is written: each call checks that the session user may execute the
  // function, which lets views call it (the storage reads a view within
  // its reader's statement). Tables' own definitions never call it
  // (rewriteStoredCalls refuses it there).
  sqlite3_create_function_v2(c.db(), "HV_CALL", -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, &c, fnCall, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(c.db(), "HV_CALL_TYPED", -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, &c, fnCallTyped, nullptr,
                             nullptr, nullptr);
}

}  // namespace db::detail
