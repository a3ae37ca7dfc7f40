// ROWID in statements: a text literal compared with ROWID is read as
// CHARTOROWID reads it (1410 for text that names no row), and ROWID read
// through a view, which has no rows of its own, is refused (1446).
#include "dialect_rewrite.h"

#include <algorithm>
#include <cstdint>

namespace db::detail {

using common::Tok;

namespace {

bool isEquality(Tok k) {
  return k == Tok::Eq || k == Tok::Ne || k == Tok::NeBang || k == Tok::NeCaret || k == Tok::NeTilde;
}

// The literal at i read as a ROWID: HV_CHARTOROWID('text').
void asRowid(SqlTokens& t, std::size_t i) {
  SqlToken fn = madeToken(Tok::Identifier, "HV_CHARTOROWID");
  fn.gap = t[i].gap;
  t[i].gap.clear();
  SqlToken open = madeToken(Tok::LParen, "(");
  open.gap.clear();
  SqlToken close = madeToken(Tok::RParen, ")");
  close.gap.clear();
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(i + 1), close);
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), open);
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), fn);
}

bool isView(Connection& c, const std::string& stored) {
  bool found = false;
  (void)c.run("SELECT 1 FROM sqlite_schema WHERE type = 'view' AND name = ?1", {stored},
              [&](sqlite3_stmt*) { found = true; });
  return found;
}

}  // namespace

Status rewriteRowids(Connection& c, SqlTokens& t) {
  const auto isRowid = [&](std::size_t i) { return isWord(t[i], "ROWID"); };
  if (std::none_of(t.begin(), t.end(), [](const SqlToken& x) { return isWord(x, "ROWID"); })) return {};
  // Each token's innermost open parenthesis: a query level, near enough.
  std::vector<std::size_t> group(t.size(), SIZE_MAX);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < t.size(); ++i) {
    group[i] = open.empty() ? SIZE_MAX : open.back();
    if (t[i].tok == Tok::LParen) open.push_back(i);
    else if (t[i].tok == Tok::RParen && !open.empty()) open.pop_back();
  }
  struct ViewItem {
    std::size_t group;
    std::string stored;
    std::string alias;
  };
  std::vector<ViewItem> views;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].stored.empty() || !isView(c, t[i].stored)) continue;
    std::size_t a = i + 1;
    if (a < t.size() && isWord(t[a], "AS")) ++a;
    const std::string dot = t[i].stored.substr(t[i].stored.find('.') + 1);
    views.push_back({group[i], t[i].stored, a < t.size() && isName(t[a]) ? nameOf(t[a]) : dot});
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!isRowid(i)) continue;
    const bool qualified = i >= 2 && t[i - 1].tok == Tok::Period && isName(t[i - 2]);
    for (const ViewItem& v : views) {
      if (qualified ? nameOf(t[i - 2]) == v.alias : v.group == group[i])
        return Status{1446, "a view has no ROWID: " + v.stored + " (its table's ROWID names the row)"};
    }
  }
  // Literals compared with ROWID, after (ROWID = 'x') and before ('x' = ROWID).
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!isRowid(i)) continue;
    if (i + 2 < t.size() && isEquality(t[i + 1].tok) && t[i + 2].tok == Tok::StringLit) {
      asRowid(t, i + 2);
    } else if (i >= 2 && isEquality(t[i - 1].tok) && t[i - 2].tok == Tok::StringLit &&
               !(i >= 3 && t[i - 3].tok == Tok::Period)) {
      asRowid(t, i - 2);
      i += 3;
    }
  }
  return {};
}

}  // namespace db::detail
