// Row types of cursor queries without RETURN and of FOR loops over a query:
// the select list as the describer reports it.
#include <algorithm>
#include <cctype>

#include "analyzer.h"
#include "bind_text.h"

namespace engine::sema {

const Type* Analyzer::queryRow(const Node* query, std::string_view name) {
  Type* row = unit_.types.make(TypeKind::Record, name);
  row->rowType = true;
  if (!options_.describer || !query || query->kind != NodeKind::Sql) return row;
  // Calls of the package's own functions as they will be sent.
  std::string qualifier;
  const std::string text = sqlTextRawBinds(
      query, [this](const Node* r) { return unit_.isBind(r); }, {},
      [&](const Node* g) -> std::string_view { return qualifier = sqlCallQualifier(g); });
  std::vector<ColumnInfo> cols;
  if (!options_.describer->describeQuery(text, cols)) {
    // The database refused the query: its reason, at the query.
    if (std::string why = options_.describer->failure(); !why.empty()) report(417, query, std::move(why));
    return row;
  }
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

namespace {

constexpr std::string_view kClauseWords[] = {
    "WHERE", "GROUP", "ORDER",   "HAVING", "SET",   "VALUES",    "ON",      "JOIN",  "INNER", "LEFT",
    "RIGHT", "FULL",  "CROSS",   "NATURAL", "UNION", "MINUS",     "INTERSECT", "CONNECT", "START", "FOR",
    "USING", "OUTER", "OF",      "NOWAIT", "WITH",  "SELECT"};

bool clause(std::string_view t) {
  for (std::string_view w : kClauseWords) {
    if (t == w) return true;
  }
  return false;
}

bool name(std::string_view t) { return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '"'); }

// The blank-separated tokens of a normalised SQL text, a string literal
// (blanks and doubled quotes inside) as one.
std::vector<std::string_view> sqlWords(std::string_view text) {
  std::vector<std::string_view> w;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    if (text[i] == '\'') {
      for (++j; j < text.size(); ++j) {
        if (text[j] != '\'') continue;
        if (j + 1 < text.size() && text[j + 1] == '\'') {
          ++j;
          continue;
        }
        ++j;
        break;
      }
    } else {
      j = text.find(' ', i);
      if (j == std::string_view::npos) j = text.size();
    }
    w.push_back(text.substr(i, j - i));
    i = j;
  }
  return w;
}

// n of a marker ":n", else 0.
std::size_t markerOf(std::string_view t) {
  if (t.size() < 2 || t[0] != ':') return 0;
  std::size_t n = 0;
  for (char c : t.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

// Which columns each ref of an SQL statement sees: the tables of its own
// query and of the queries around it (a subquery sees the outer query's
// tables, not the other way round). The target of INSERT INTO is in no
// query's scope: its VALUES and its query read no column of it.
std::vector<std::vector<std::string>> Analyzer::sqlScopes(const Node* s) const {
  // The words of the text with each group's text after its marker.
  std::vector<const Node*> refs;
  if (const Node* list = s->child(1)) {
    for (const Node* r = list->first; r; r = r->next) refs.push_back(r);
  }
  std::vector<std::string_view> w;
  auto expand = [&](auto& self, std::string_view text) -> void {
    for (std::string_view t : sqlWords(text)) {
      w.push_back(t);
      const std::size_t n = markerOf(t);
      if (n >= 1 && n <= refs.size() && refs[n - 1]->kind == NodeKind::SqlGroup) self(self, refs[n - 1]->text);
    }
  };
  expand(expand, s->text);
  struct Query {
    int parent = -1;
    std::vector<std::string> tables;
    bool inFrom = false;
  };
  struct Open {
    int depth;
    int query;  // the query around it
  };
  std::vector<Query> queries(1);
  std::vector<Open> open;
  std::vector<int> refQuery;
  int cur = 0;
  int depth = 0;
  bool expectTable = false, insertTarget = false;
  const bool insert = static_cast<SqlKind>(s->op) == SqlKind::Insert;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string_view t = w[i];
    if (t == "(") {
      ++depth;
      if (i + 1 < w.size() && w[i + 1] == "SELECT") {
        open.push_back({depth, cur});
        queries.push_back(Query{cur, {}, false});
        cur = static_cast<int>(queries.size() - 1);
      }
      expectTable = false;
      continue;
    }
    if (t == ")") {
      if (!open.empty() && open.back().depth == depth) {
        cur = open.back().query;
        open.pop_back();
      }
      --depth;
      expectTable = false;
      continue;
    }
    if (const std::size_t n = markerOf(t)) {
      if (refQuery.size() < n) refQuery.resize(n, 0);
      refQuery[n - 1] = cur;
      expectTable = false;
      continue;
    }
    Query& q = queries[static_cast<std::size_t>(cur)];
    if (t == "FROM" || t == "JOIN" || (t == "UPDATE" && (i == 0 || w[i - 1] != "FOR")) ||
        (t == "INTO" && insert && depth == 0)) {
      expectTable = true;
      insertTarget = t == "INTO";
      q.inFrom = t == "FROM" || t == "JOIN";
      continue;
    }
    if (t == "," && q.inFrom) {
      expectTable = true;
      continue;
    }
    if (expectTable && name(t) && !clause(t)) {
      if (!insertTarget) q.tables.emplace_back(t);
    } else if (clause(t)) {
      q.inFrom = false;
    }
    expectTable = false;
    insertTarget = false;
  }
  std::vector<std::vector<std::string>> out(refQuery.size());
  for (std::size_t r = 0; r < refQuery.size(); ++r) {
    for (int q = refQuery[r]; q >= 0; q = queries[static_cast<std::size_t>(q)].parent) {
      const auto& tables = queries[static_cast<std::size_t>(q)].tables;
      out[r].insert(out[r].end(), tables.begin(), tables.end());
    }
  }
  return out;
}

std::vector<std::string> Analyzer::sqlCorrelations(const Node* s) const {
  const std::string text = sqlText(s, [](const Node*) { return false; });
  const std::vector<std::string_view> w = sqlWords(text);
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

std::vector<std::string> Analyzer::sqlTables(const Node* s) const {
  const std::string text = sqlText(s, [](const Node*) { return false; });
  const std::vector<std::string_view> w = sqlWords(text);
  const auto kind = static_cast<SqlKind>(s->op);
  std::vector<std::string> out;
  bool inFrom = false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string_view t = w[i];
    const bool opener = t == "FROM" || t == "JOIN" || (t == "UPDATE" && (i == 0 || w[i - 1] != "FOR")) ||
                        (t == "INTO" && kind == SqlKind::Insert) || (t == "TABLE" && kind == SqlKind::Lock);
    if (opener || (t == "," && inFrom)) {
      if (opener) inFrom = t == "FROM" || t == "JOIN" || t == "TABLE";
      if (i + 1 >= w.size() || !name(w[i + 1]) || clause(w[i + 1])) continue;
      const std::string_view table = w[++i];
      if (std::find(out.begin(), out.end(), table) == out.end()) out.emplace_back(table);
      // Past the alias, so that the next "," is the list's.
      if (i + 1 < w.size() && w[i + 1] == "AS") ++i;
      if (i + 1 < w.size() && name(w[i + 1]) && !clause(w[i + 1])) ++i;
    } else if (clause(t) && t != "JOIN") {
      inFrom = false;
    }
  }
  return out;
}

}  // namespace engine::sema
