// Resolution of table names in the positions that name tables.
#include <algorithm>
#include <string>
#include <vector>

#include "dialect_names.h"
#include "dialect_rewrite.h"
#include "from_clause.h"

namespace db::detail {

using common::Tok;

namespace {

bool isAny(const SqlToken& t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (isWord(t, w)) return true;
  return false;
}

// Words that end a FROM list or follow a table name (so they are no alias).
bool clauseWord(const SqlToken& t) {
  return isAny(t, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT",
                   "CONNECT", "START", "FOR", "LIMIT", "SET", "ON", "USING", "JOIN", "LEFT",
                   "RIGHT", "INNER", "OUTER", "CROSS", "NATURAL", "FULL", "WINDOW", "RETURNING",
                   "VALUES", "SELECT", "AS", "WITH", "DEFAULT"});
}

enum class Use { Read, Target, Create };

// Replaces [owner .] name at i by its stored name; `alias` adds the written
// name as alias when none follows. Returns the index after the name.
std::size_t resolveAt(Connection& c, SqlTokens& t, std::size_t i, Use use, bool alias,
                      const std::vector<std::string>& queryNames = {}) {
  if (i >= t.size() || !isName(t[i]) || clauseWord(t[i])) return i;
  std::string owner, name = nameOf(t[i]);
  std::size_t end = i + 1;
  const bool qualified = end + 1 < t.size() && t[end].tok == Tok::Period && isName(t[end + 1]);
  // A query named by WITH is no table.
  if (!qualified && std::find(queryNames.begin(), queryNames.end(), name) != queryNames.end()) return end;
  if (qualified) {
    owner = name;
    name = nameOf(t[end + 1]);
    end += 2;
  }
  std::string stored;
  if (use == Use::Create) stored = (qualified ? owner : c.user()) + "." + name;
  else stored = resolveObject(c, qualified ? &owner : nullptr, name);
  SqlToken made = t[i];
  made.tok = Tok::QuotedName;
  made.text = quoteName(stored);
  made.stored = stored;
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), made);
  end = i + 1;
  // An alias follows unless a clause word (or AS, which brings its own) does;
  // the storage wants AS before the alias of a table written to.
  const bool hasAlias = end < t.size() && isName(t[end]) && !clauseWord(t[end]);
  if (hasAlias && alias && use == Use::Target) {
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(end), madeToken(Tok::KwAs, "AS"));
    return end + 2;
  }
  if (alias && !hasAlias && !(end < t.size() && isWord(t[end], "AS"))) {
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(end), madeToken(Tok::KwAs, "AS"));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(end + 1), madeToken(Tok::QuotedName, quoteName(name)));
    end += 2;
  }
  return end;
}

// The names WITH gives its queries: WITH name [(columns)] AS (...), ...
std::vector<std::string> withNames(const SqlTokens& t) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 2 < t.size(); ++i) {
    if (!isWord(t[i], "WITH")) continue;
    for (std::size_t j = i + 1; j + 1 < t.size() && isName(t[j]);) {
      std::size_t k = j + 1;
      if (t[k].tok == Tok::LParen) {
        while (k < t.size() && t[k].tok != Tok::RParen) ++k;
        ++k;
      }
      if (k + 1 >= t.size() || !isWord(t[k], "AS") || t[k + 1].tok != Tok::LParen) break;
      out.push_back(nameOf(t[j]));
      int depth = 0;
      for (k = k + 1; k < t.size(); ++k) {
        if (t[k].tok == Tok::LParen) ++depth;
        else if (t[k].tok == Tok::RParen && --depth == 0) break;
      }
      if (k + 1 >= t.size() || t[k + 1].tok != Tok::Comma) break;
      j = k + 2;
    }
  }
  return out;
}

}  // namespace

Status resolveTableNames(Connection& c, SqlTokens& t) {
  if (t.empty()) return {};
  std::size_t i = 0;
  // Statement heads that name a table.
  if (isWord(t[0], "CREATE")) {
    i = 1;
    if (i + 1 < t.size() && isWord(t[i], "OR") && isWord(t[i + 1], "REPLACE")) i += 2;
    if (i < t.size() && isAny(t[i], {"UNIQUE", "BITMAP"})) ++i;
    if (i < t.size() && isAny(t[i], {"TABLE", "VIEW"})) {
      i = resolveAt(c, t, i + 1, Use::Create, false);
    } else if (i < t.size() && isWord(t[i], "INDEX")) {
      i = resolveAt(c, t, i + 1, Use::Create, false);
      if (i < t.size() && isWord(t[i], "ON")) i = resolveAt(c, t, i + 1, Use::Target, false);
    }
  } else if (isAny(t[0], {"DROP", "ALTER", "TRUNCATE", "LOCK"}) && t.size() > 2 &&
             isAny(t[1], {"TABLE", "VIEW", "INDEX"})) {
    i = resolveAt(c, t, 2, Use::Target, false);
  } else if (isWord(t[0], "UPDATE")) {
    i = resolveAt(c, t, 1, Use::Target, true);
  } else if (isWord(t[0], "DELETE") && t.size() > 1) {
    i = resolveAt(c, t, isWord(t[1], "FROM") ? 2 : 1, Use::Target, true);
  } else if (isWord(t[0], "INSERT") && t.size() > 2 && isWord(t[1], "INTO")) {
    i = resolveAt(c, t, 2, Use::Target, false);
  }
  // FROM lists and references anywhere after the head, each FROM list read
  // by its grammar (from_clause.h). Inside parentheses only a subquery has
  // one (not TRIM(x FROM y) and the like). The names are resolved last
  // first, so that the places found before stay where they are.
  const std::vector<std::string> queryNames = withNames(t);
  struct Place {
    std::size_t at;
    bool reference;
  };
  std::vector<Place> places;
  std::vector<bool> query{true};
  for (; i < t.size(); ++i) {
    const SqlToken& k = t[i];
    if (k.tok == Tok::LParen) {
      query.push_back(i + 1 < t.size() && (isWord(t[i + 1], "SELECT") || isWord(t[i + 1], "WITH")));
    } else if (k.tok == Tok::RParen) {
      if (query.size() > 1) query.pop_back();
    } else if (isWord(k, "REFERENCES")) {
      places.push_back({i + 1, true});
    } else if (query.back() && isWord(k, "FROM")) {
      for (std::size_t at : fromTables(parseFromList(t, i + 1, t.size()))) places.push_back({at, false});
    }
  }
  for (auto p = places.rbegin(); p != places.rend(); ++p) {
    if (p->reference) resolveAt(c, t, p->at, Use::Target, false);
    else resolveAt(c, t, p->at, Use::Read, true, queryNames);
  }
  return {};
}

}  // namespace db::detail
