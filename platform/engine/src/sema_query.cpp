// Row types of cursor queries without RETURN and of FOR loops over a query:
// the select list as the describer reports it.
#include <cctype>

#include "analyzer.h"

namespace engine::sema {

const Type* Analyzer::queryRow(const Node* query, std::string_view name) {
  Type* row = unit_.types.make(TypeKind::Record, name);
  row->rowType = true;
  if (!options_.describer || !query || query->kind != NodeKind::Sql) return row;
  const std::string text = sqlText(query, [this](const Node* r) { return unit_.isBind(r); });
  std::vector<ColumnInfo> cols;
  if (!options_.describer->describeQuery(text, cols)) return row;
  for (const ColumnInfo& c : cols) {
    ScalarConstraint sc;
    sc.length = c.length;
    sc.precision = c.precision;
    sc.scale = c.scale;
    // Column names live as long as the unit: kept in the tree's arena.
    const std::string_view field = const_cast<Tree&>(*unit_.tree).arena.keep(c.name);
    row->fields.push_back(Field{field, unit_.types.constrain(baseType(c.kind), sc), false});
  }
  return row;
}

}  // namespace engine::sema

namespace engine::sema {

std::vector<std::string> Analyzer::sqlCorrelations(const Node* s) const {
  static constexpr std::string_view kClauseWords[] = {
      "WHERE", "GROUP", "ORDER", "HAVING", "SET",  "VALUES", "ON",        "JOIN",    "INNER", "LEFT",  "RIGHT",
      "FULL",  "CROSS", "NATURAL", "UNION", "MINUS", "INTERSECT", "CONNECT", "START", "FOR",   "USING", "OUTER"};
  auto clause = [](std::string_view t) {
    for (std::string_view w : kClauseWords) {
      if (t == w) return true;
    }
    return false;
  };
  auto name = [](std::string_view t) {
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '"');
  };
  const std::string text = sqlText(s, [](const Node*) { return false; });
  std::vector<std::string_view> w;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) w.emplace_back(text.data() + i, j - i);
    i = j + 1;
  }
  std::vector<std::string> out;
  bool inFrom = false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string_view t = w[i];
    const bool opener = t == "FROM" || t == "JOIN" || t == "UPDATE" ||
                        (t == "INTO" && static_cast<SqlKind>(s->op) == SqlKind::Insert);
    if (opener || (t == "," && inFrom)) {
      if (opener) inFrom = t == "FROM" || t == "JOIN";
      if (i + 1 >= w.size() || !name(w[i + 1]) || clause(w[i + 1])) continue;
      const std::string_view table = w[++i];
      out.emplace_back(table);
      if (const std::size_t dot = table.rfind('.'); dot != std::string_view::npos) out.emplace_back(table.substr(dot + 1));
      if (i + 1 < w.size() && w[i + 1] == "AS") ++i;
      if (i + 1 < w.size() && name(w[i + 1]) && !clause(w[i + 1])) out.emplace_back(w[++i]);
    } else if (clause(t) && t != "JOIN") {
      inFrom = false;
    }
  }
  return out;
}

}  // namespace engine::sema
