// CREATE TABLE name [(columns)] AS query: the table takes the query's columns with their types.
#include "dialect_ctas.h"

#include "core/number.h"
#include "db/session.h"
#include "db/statement.h"
#include "declared_type.h"

namespace db::detail {

using common::Tok;

namespace {

std::string typeText(const ColumnInfo& c, const Value& first) {
  // An expression the storage declares no type for: a number when its first
  // value is one (exact results beyond a double's reach come as text).
  if (c.type == type::kVarchar2 && c.size == 4000)
    if (auto s = std::get_if<std::string>(&first); s && core::Number::fromText(*s)) return "NUMBER";
  switch (c.type) {
    case type::kNumber:
      if (c.scale == kBinaryFloatScale) return "FLOAT(" + std::to_string(c.precision) + ")";
      if (c.precision > 0)
        return "NUMBER(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
      return "NUMBER";
    case type::kChar: return "CHAR(" + std::to_string(c.size > 0 ? c.size : 1) + ")";
    case type::kDate: return "DATE";
    case type::kRaw: return "RAW(" + std::to_string(c.size > 0 && c.size <= 2000 ? c.size : 2000) + ")";
    case type::kLong: return "LONG";
    default: return "VARCHAR2(" + std::to_string(c.size > 0 && c.size <= 4000 ? c.size : 4000) + ")";
  }
}

}  // namespace

Status translateCreateTableAs(std::string_view text, const SqlTokens& t, Translation& out,
                              bool& handled) {
  handled = false;
  if (t.size() < 5 || !isWord(t[0], "CREATE") || !isWord(t[1], "TABLE")) return {};
  std::size_t i = 2;
  if (!isName(t[i])) return {};
  ++i;
  if (i + 1 < t.size() && t[i].tok == Tok::Period && isName(t[i + 1])) i += 2;
  const std::string table = render(t, 2, i, false);
  std::vector<std::string> names;
  if (i < t.size() && t[i].tok == Tok::LParen) {
    // A list of bare names (no types) belongs to CREATE TABLE ... AS.
    std::size_t k = i + 1;
    for (; k < t.size() && t[k].tok != Tok::RParen; ++k) {
      if (t[k].tok == Tok::Comma) continue;
      if (!isName(t[k]) || (k + 1 < t.size() && t[k + 1].tok != Tok::Comma && t[k + 1].tok != Tok::RParen))
        return {};
      names.push_back(nameOf(t[k]));
    }
    i = k + 1;
  }
  if (i + 1 >= t.size() || !isWord(t[i], "AS")) return {};
  handled = true;
  const std::string query(text.substr(t[i + 1].offset));
  out.kind = Translation::Kind::Command;
  out.ddlObject = t[3].tok == Tok::Period ? nameOf(t[4]) : nameOf(t[2]);
  // The CREATE TABLE (and, when filling fails, the DROP) the command sends
  // publish themselves.
  out.command = [table, names, query](Connection& c) -> Status {
    Session* session = c.session();
    if (!session) return fail(err::kNotLoggedOn);
    Status st = c.commit();
    if (!st) return st;
    Statement q;
    if (!(st = q.prepare(*session, query))) return st;
    if (!q.isQuery()) return fail(err::kInvalidStatement, "CREATE TABLE ... AS takes a query");
    if (q.bindCount() > 0) return fail(err::kInvalidStatement, "CREATE TABLE ... AS takes no binds");
    if (!(st = q.execute())) return st;
    st = q.fetch();  // the first row tells the types of undeclared expressions
    if (!st && st.number != err::kNoDataFound) return st;
    if (!names.empty() && static_cast<int>(names.size()) != q.columnCount())
      return fail(err::kInvalidStatement, "the column list and the query differ in length");
    std::string create = "CREATE TABLE " + table + " (";
    for (int k = 1; k <= q.columnCount(); ++k) {
      const ColumnInfo info = q.column(k);
      create += (k > 1 ? ", " : "") + quoteName(names.empty() ? info.name : names[k - 1]) + " " +
                typeText(info, q.storedValue(k));
    }
    create += ")";
    q = Statement();
    if (!(st = session->execute(create))) return st;
    Statement ins;
    st = ins.prepare(*session, "INSERT INTO " + table + " " + query);
    if (st) st = ins.execute();
    if (st) st = c.commit();
    if (!st) {
      c.rollback();
      (void)session->execute("DROP TABLE " + table);
    }
    return st;
  };
  return {};
}

}  // namespace db::detail
