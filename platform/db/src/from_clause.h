// The FROM clause of a query read by its grammar: items separated by commas,
// each a table, a subquery or a parenthesised join, joined by JOIN with ON
// or USING (from_clause.cpp).
#pragma once

#include <vector>

#include "sql_text.h"

namespace db::detail {

struct FromItem {
  enum class Kind { Table, Subquery, Group, Other };
  Kind kind = Kind::Other;
  std::size_t begin = 0, end = 0;  // its tokens, alias included
  // Table: the first token of [owner .] name. Subquery: its "(". Group
  // (a parenthesised join or item): its "(".
  std::size_t at = 0;
  std::vector<FromItem> inner;  // Group: the items inside the parentheses
};

// One level of a FROM list: its comma-separated items, each with what is
// joined to it, in the order written.
struct FromList {
  std::vector<FromItem> items;  // every item, joined ones included
  std::size_t commaItems = 0;   // items at the top of the list (comma-separated)
  bool joins = false;           // any JOIN at this level
  std::size_t end = 0;          // just past the list
};

// Reads the FROM list starting at `from` (just after the word FROM), up to
// the clause that ends it, a ")" closing an outer group, or `to`.
FromList parseFromList(const SqlTokens& t, std::size_t from, std::size_t to);

// The tables the list names, inside parenthesised joins too, not those of
// its subqueries: the index of each first name token, in order.
std::vector<std::size_t> fromTables(const FromList& list);

}  // namespace db::detail
