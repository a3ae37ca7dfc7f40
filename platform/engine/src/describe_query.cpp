// The plain describer of a query: SELECT items that are columns of one table
// (or "*"), each optionally renamed, read from the normalised text and
// described through the table's description.
#include <string>
#include <string_view>
#include <vector>

#include "engine/compile.h"

namespace engine {

namespace {

// Cuts at spaces and drops empty pieces, so runs of spaces yield no words. The views point into
// text, which must outlive them; a comma counts as a word of its own only when spaces surround it.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Accepts a quoted word with at least one character between its quotes, or a word that starts with
// a letter or a byte from 0x80 up. Dots pass, so EMP.ENAME is one name, while 1A and "*" are
// refused. Keywords are not excluded here.
bool isName(std::string_view w) {
  if (w.empty()) return false;
  if (w.front() == '"') return w.size() > 2 && w.back() == '"';
  const auto c = static_cast<unsigned char>(w.front());
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80)) return false;
  for (char ch : w) {
    const auto u = static_cast<unsigned char>(ch);
    if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
          u == '#' || u == '.' || u >= 0x80))
      return false;
  }
  return true;
}

std::string_view unquoted(std::string_view w) {
  return w.size() > 2 && w.front() == '"' ? w.substr(1, w.size() - 2) : w;
}

}  // namespace

// Answers false for anything beyond the plain form. The caller's columns are assigned in the last
// step, so a refusal leaves them as they were.
bool RowDescriber::describeQuery(std::string_view query, std::vector<ColumnInfo>& columns) {
  const std::vector<std::string_view> w = words(query);
  if (w.size() < 4 || w[0] != "SELECT") return false;
  // The select list up to FROM, split at commas (no parentheses: plain items only).
  std::vector<std::vector<std::string_view>> items(1);
  std::size_t i = 1;
  for (; i < w.size() && w[i] != "FROM"; ++i) {
    if (w[i] == ",") {
      items.emplace_back();
    } else {
      items.back().push_back(w[i]);
    }
  }
  // Covers both a missing FROM, where i has reached the end, and a FROM with nothing after it.
  if (i + 1 >= w.size()) return false;
  // One table, optionally aliased, then the end or a clause.
  const std::string_view table = w[i + 1];
  if (!isName(table)) return false;
  std::string_view alias;
  std::size_t k = i + 2;
  if (k < w.size() && isName(w[k]) && w[k] != "WHERE" && w[k] != "ORDER" && w[k] != "GROUP" && w[k] != "FOR" &&
      w[k] != "HAVING" && w[k] != "CONNECT" && w[k] != "START") {
    alias = w[k++];
  }
  if (k < w.size() && (w[k] == "," || w[k] == "JOIN" || w[k] == "UNION" || w[k] == "MINUS" || w[k] == "INTERSECT"))
    return false;
  for (std::size_t j = k; j < w.size(); ++j) {
    if (w[j] == "UNION" || w[j] == "MINUS" || w[j] == "INTERSECT") return false;
  }
  std::vector<ColumnInfo> all;
  // SCOTT.EMP is described as SCOTT and EMP, split at the first dot; a name without a dot goes
  // with an empty first part.
  const std::size_t dot = table.find('.');
  const bool ok = dot == std::string_view::npos ? describe({}, unquoted(table), all)
                                                : describe(table.substr(0, dot), table.substr(dot + 1), all);
  if (!ok) return false;
  const std::string_view tableName = dot == std::string_view::npos ? table : table.substr(dot + 1);
  std::vector<ColumnInfo> out;
  for (const auto& item : items) {
    if (item.size() == 1 && (item[0] == "*" || item[0] == std::string(tableName) + ".*" ||
                             (!alias.empty() && item[0] == std::string(alias) + ".*"))) {
      out.insert(out.end(), all.begin(), all.end());
      continue;
    }
    // An empty item comes from a leading, doubled or trailing comma. Three words is the longest
    // form accepted, as in ENAME AS N.
    if (item.empty() || item.size() > 3 || !isName(item[0])) return false;
    std::string_view col = item[0];
    if (const std::size_t d = col.rfind('.'); d != std::string_view::npos) {
      const std::string_view q = col.substr(0, d);
      // The qualifier cannot be empty, because isName has refused a leading dot; it therefore
      // never matches an alias that was not given.
      if (q != tableName && q != alias) return false;
      col = col.substr(d + 1);
    }
    std::string_view as;
    if (item.size() == 2) as = item[1];
    if (item.size() == 3) {
      if (item[1] != "AS") return false;
      as = item[2];
    }
    if (!as.empty() && !isName(as)) return false;
    const ColumnInfo* found = nullptr;
    for (const ColumnInfo& c : all) {
      if (c.name == unquoted(col)) found = &c;
    }
    if (!found) return false;
    // Copied before renaming, so the same column can be selected twice under different names.
    out.push_back(*found);
    if (!as.empty()) out.back().name = std::string(unquoted(as));
  }
  columns = std::move(out);
  return true;
}

}  // namespace engine
