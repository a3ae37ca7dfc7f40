// Row types of cursor queries without RETURN and of FOR loops over a query:
// the select list as the describer reports it.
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
