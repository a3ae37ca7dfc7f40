// Dates meeting text in expressions: a DATE operand of ||, of LIKE or of a
// text function is taken as its text in the session's date format (what
// TO_CHAR(d) gives), and a text (literal, bind, text column or expression)
// compared with a DATE expression (SYSDATE, TRUNC(d), d + 1, a DATE column),
// also in IN (query), BETWEEN, GREATEST and the like, is read as a date in
// that format (HV_DATE_VALUE), so dates are compared, never the stored text. The storage holds a date as
// text in a fixed form, so only the statement's own types can tell a date
// from a text; they are told from the tokens before the later rewrites.
// IN lists, BETWEEN and CASE of DATE columns are dialect_rawcompare.cpp's.
#include <map>
#include <set>

#include "dialect_rewrite.h"
#include "select_types.h"

namespace db::detail {

using common::Tok;

namespace {

bool arithmetic(Tok k) { return k == Tok::Plus || k == Tok::Minus || k == Tok::Asterisk || k == Tok::Slash; }

// The first token of the operand ending just before `end`: primaries joined
// by + - * / (which bind tighter than || and the comparisons).
std::optional<std::size_t> operandBefore(const SqlTokens& t, std::size_t end) {
  for (;;) {
    const auto first = primaryBefore(t, end);
    if (!first) return std::nullopt;
    if (*first >= 2 && arithmetic(t[*first - 1].tok) && primaryBefore(t, *first - 1)) {
      end = *first - 1;
      continue;
    }
    return first;
  }
}

// One past the operand starting at `from`, as operandBefore reads it.
std::optional<std::size_t> operandAfter(const SqlTokens& t, std::size_t from) {
  for (;;) {
    const auto last = primaryAfter(t, from);
    if (!last) return std::nullopt;
    if (*last + 1 < t.size() && arithmetic(t[*last].tok)) {
      from = *last + 1;
      continue;
    }
    return last;
  }
}

bool textOperand(const SqlToken& k) { return k.tok == Tok::StringLit || k.tok == Tok::Bind; }

// Whether the token at `i` would carry an operand on into a longer expression.
bool carriesOn(const SqlTokens& t, std::size_t i) {
  if (i >= t.size()) return false;
  const Tok k = t[i].tok;
  return k == Tok::Concat || arithmetic(k) || k == Tok::LParen || k == Tok::Period;
}

// Whether the = at `i` assigns a column of UPDATE ... SET rather than compares.
bool assignmentAt(const SqlTokens& t, std::size_t i) {
  if (!isWord(t[0], "UPDATE") || t[i].tok != Tok::Eq || i < 2) return false;
  const std::size_t first = i >= 4 && t[i - 2].tok == Tok::Period ? i - 3 : i - 1;
  return isWord(t[first - 1], "SET") || t[first - 1].tok == Tok::Comma;
}

bool textType(int type) { return type == type::kVarchar2 || type == type::kChar || type == type::kLong; }

// Functions that work on text: a DATE argument is given as its text.
bool textFunction(const SqlToken& k) {
  return isAnyWord(k, {"SUBSTR", "LENGTH", "INSTR", "CONCAT", "UPPER", "LOWER", "INITCAP", "REPLACE", "LPAD", "RPAD",
                       "LTRIM", "RTRIM", "TRANSLATE", "ASCII"});
}

// The operand of CAST( at `open`: its first token and the AS after it (0 when
// there is none).
std::pair<std::size_t, std::size_t> castOperand(const SqlTokens& t, std::size_t open) {
  int depth = 0;
  for (std::size_t j = open + 1; j < t.size(); ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen && depth-- == 0) break;
    else if (depth == 0 && isWord(t[j], "AS")) return {open + 1, j};
  }
  return {open + 1, 0};
}

// Functions whose first argument (every one, for MONTHS_BETWEEN) is a date:
// a text there is read as one.
bool dateFunction(const SqlToken& k) { return isAnyWord(k, {"MONTHS_BETWEEN", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY"}); }

// Functions whose result is one of their arguments: after a DATE first
// argument, a text argument is read as a date, so dates are compared.
bool choosingFunction(const SqlToken& k) { return isAnyWord(k, {"GREATEST", "LEAST", "COALESCE", "NVL"}); }

// The arguments [first, end) of the call whose "(" is at `open`.
std::vector<std::pair<std::size_t, std::size_t>> argumentsAt(const SqlTokens& t, std::size_t open) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::size_t close = closingParen(t, open, t.size());
  if (close >= t.size() || close == open + 1) return out;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t k = open + 1; k <= close; ++k) {
    if (k < close && t[k].tok == Tok::LParen) ++depth;
    else if (k < close && t[k].tok == Tok::RParen) --depth;
    else if (k == close || (depth == 0 && t[k].tok == Tok::Comma)) {
      out.emplace_back(start, k);
      start = k + 1;
    }
  }
  return out;
}

// Whether the statement can hold a DATE at all: a DATE column of one of its
// tables, or a word that gives one. Most statements have none, and their
// operands are then never typed.
bool mayHoldDates(Connection& c, const SqlTokens& t) {
  std::set<std::string> tables;
  for (const SqlToken& k : t) {
    if (!k.stored.empty()) tables.insert(k.stored);
    if (isAnyWord(k, {"SYSDATE", "TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY"})) return true;
    if (k.tok == Tok::Bind && c.declaredBindType(bindName(k.text)) == type::kDate) return true;
  }
  for (const std::string& table : tables)
    for (const Column& col : tableColumns(c, table))
      if (col.type.name == "DATE") return true;
  return false;
}

// The one select item of the subquery whose "(" is at `open`: [first, end),
// when it is of a text type.
std::optional<std::pair<std::size_t, std::size_t>> textItemOf(Connection& c, const SqlTokens& t, std::size_t open) {
  const std::size_t close = closingParen(t, open, t.size());
  if (close >= t.size() || open + 1 >= close || !isWord(t[open + 1], "SELECT")) return std::nullopt;
  const SqlTokens query(t.begin() + static_cast<std::ptrdiff_t>(open + 1), t.begin() + static_cast<std::ptrdiff_t>(close));
  const auto types = selectItemTypes(c, query);
  if (types.size() != 1 || !textType(types[0])) return std::nullopt;
  std::size_t from = open + 2, k = from;
  if (from < close && isAnyWord(t[from], {"DISTINCT", "UNIQUE", "ALL"})) k = ++from;
  int depth = 0;
  for (; k < close; ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen) --depth;
    else if (depth == 0 && (isWord(t[k], "FROM") || t[k].tok == Tok::Comma)) break;
  }
  if (k >= close || t[k].tok == Tok::Comma) return std::nullopt;
  std::size_t end = k;
  // The item's alias is no part of it.
  if (end >= from + 2 && isWord(t[end - 2], "AS")) end -= 2;
  else if (end >= from + 2 && t[end - 1].tok == Tok::Identifier && isName(t[end - 2])) end -= 1;
  return std::pair{from, end};
}

}  // namespace

Status rewriteDateText(Connection& c, SqlTokens& t) {
  // A table's own definition keeps its checks as written: the conversion
  // depends on the session, which a check may not.
  if ((isWord(t[0], "CREATE") || isWord(t[0], "ALTER")) && t.size() > 1 && isWord(t[1], "TABLE")) return {};
  // The tables' columns are read only when a || or a comparison beside a
  // text occurs, or, in a statement that may hold dates, any comparison, LIKE
  // or call of a function that reads text or dates.
  bool any = false, others = false;
  for (std::size_t i = 1; !any && i + 1 < t.size(); ++i) {
    any = t[i].tok == Tok::Concat || (isComparison(t[i].tok) && (textOperand(t[i - 1]) || textOperand(t[i + 1])));
    others = others || isComparison(t[i].tok) || isAnyWord(t[i], {"LIKE", "IN", "BETWEEN"}) ||
             ((textFunction(t[i]) || dateFunction(t[i]) || choosingFunction(t[i]) || isWord(t[i], "CAST")) &&
              t[i + 1].tok == Tok::LParen);
  }
  if (!any && !(others && mayHoldDates(c, t))) return {};
  const auto typeOf = expressionTypes(c, t);
  const auto isDate = [&](std::size_t a, std::size_t b) { return typeOf(a, b) == type::kDate; };
  const auto isText = [&](std::size_t a, std::size_t b) {
    return (b == a + 1 && textOperand(t[a])) || textType(typeOf(a, b));
  };
  std::map<std::size_t, std::pair<std::size_t, std::string>> edits;  // first -> (end, function)
  // An operand that stands alone beside an operator at `before` and `after`.
  const auto alone = [&](std::size_t a, std::size_t b) {
    return (a == 0 || !carriesOn(t, a - 1) || t[a - 1].tok == Tok::LParen) && !carriesOn(t, b);
  };
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    // f(args): text functions see a DATE as its text, date functions read
    // a text as a date, GREATEST and the like compare after a DATE as dates.
    if (t[i + 1].tok == Tok::LParen && (i == 0 || t[i - 1].tok != Tok::Period)) {
      if (isWord(t[i], "CAST")) {
        // CAST(date AS a character type): the date's text.
        if (const auto [a, as] = castOperand(t, i + 1); as && as + 1 < t.size() &&
            isAnyWord(t[as + 1], {"VARCHAR2", "VARCHAR", "NVARCHAR2", "CHAR", "NCHAR"}) && isDate(a, as))
          edits.emplace(a, std::pair{as, "TO_CHAR"});
      } else if (textFunction(t[i])) {
        for (const auto& [a, b] : argumentsAt(t, i + 1))
          if (isDate(a, b)) edits.emplace(a, std::pair{b, "TO_CHAR"});
      } else if (dateFunction(t[i]) || choosingFunction(t[i])) {
        const auto args = argumentsAt(t, i + 1);
        const bool dates = dateFunction(t[i]) || (!args.empty() && isDate(args[0].first, args[0].second));
        for (std::size_t n = 0; dates && n < args.size(); ++n) {
          if (n > 0 && !isWord(t[i], "MONTHS_BETWEEN") && dateFunction(t[i])) break;
          const auto [a, b] = args[n];
          if (isText(a, b)) edits.emplace(a, std::pair{b, "HV_DATE_VALUE"});
        }
      }
    }
    // date [NOT] LIKE pattern: the date's text.
    if (isWord(t[i], "LIKE")) {
      const std::size_t op = i >= 2 && isWord(t[i - 1], "NOT") ? i - 1 : i;
      if (const auto a = operandBefore(t, op); a && alone(*a, op) && isDate(*a, op))
        edits.emplace(*a, std::pair{op, "TO_CHAR"});
    }
    // date [NOT] IN (SELECT text ...): the query's text read as dates.
    if (isWord(t[i], "IN") && t[i + 1].tok == Tok::LParen) {
      const std::size_t op = i >= 2 && isWord(t[i - 1], "NOT") ? i - 1 : i;
      if (const auto a = operandBefore(t, op); a && alone(*a, op) && isDate(*a, op))
        if (const auto item = textItemOf(c, t, i + 1))
          edits.emplace(item->first, std::pair{item->second, "HV_DATE_VALUE"});
    }
    // date [NOT] BETWEEN x AND y: texts read as dates.
    if (isWord(t[i], "BETWEEN")) {
      const std::size_t op = i >= 2 && isWord(t[i - 1], "NOT") ? i - 1 : i;
      const auto a = operandBefore(t, op);
      const auto low = operandAfter(t, i + 1);
      if (a && low && *low + 1 < t.size() && isWord(t[*low], "AND") && alone(*a, op) && isDate(*a, op)) {
        if (const auto high = operandAfter(t, *low + 1); high && !carriesOn(t, *high)) {
          // A lone literal or bind is dialect_rawcompare.cpp's.
          const auto bound = [&](std::size_t x, std::size_t y) {
            if (!(y == x + 1 && textOperand(t[x])) && isText(x, y)) edits.emplace(x, std::pair{y, "HV_DATE_VALUE"});
          };
          bound(i + 1, *low);
          bound(*low + 1, *high);
        }
      }
    }
    // date op text expression (a text column, a function of text): the
    // text read as a date. A lone literal or bind is the loop's below.
    if (isComparison(t[i].tok) && !assignmentAt(t, i) && !textOperand(t[i - 1]) && !textOperand(t[i + 1])) {
      const auto a = operandBefore(t, i);
      const auto b = operandAfter(t, i + 1);
      if (a && b && alone(*a, i) && alone(i + 1, *b)) {
        const int left = typeOf(*a, i), right = typeOf(i + 1, *b);
        if (left == type::kDate && textType(right)) edits.emplace(i + 1, std::pair{*b, "HV_DATE_VALUE"});
        else if (right == type::kDate && textType(left)) edits.emplace(*a, std::pair{i, "HV_DATE_VALUE"});
      }
    }
  }
  for (std::size_t i = 1; any && i + 1 < t.size(); ++i) {
    if (t[i].tok == Tok::Concat) {
      if (const auto a = operandBefore(t, i); a && isDate(*a, i)) edits.emplace(*a, std::pair{i, "TO_CHAR"});
      if (const auto b = operandAfter(t, i + 1); b && isDate(i + 1, *b))
        edits.emplace(i + 1, std::pair{*b, "TO_CHAR"});
    } else if (isComparison(t[i].tok) && !assignmentAt(t, i)) {
      // date op 'text'
      if (textOperand(t[i + 1]) && !carriesOn(t, i + 2))
        if (const auto a = operandBefore(t, i); a && (*a == 0 || !carriesOn(t, *a - 1) || t[*a - 1].tok == Tok::LParen) &&
                                                isDate(*a, i))
          edits.emplace(i + 1, std::pair{i + 2, "HV_DATE_VALUE"});
      // 'text' op date
      if (textOperand(t[i - 1]) && (i < 2 || !carriesOn(t, i - 2) || t[i - 2].tok == Tok::LParen))
        if (const auto b = operandAfter(t, i + 1); b && !carriesOn(t, *b) && isDate(i + 1, *b))
          edits.emplace(i - 1, std::pair{i, "HV_DATE_VALUE"});
    }
  }
  // From the last back, so the earlier indices stay valid; an operand that
  // encloses later edits (TRUNC(CASE WHEN d > 'text' ...)) ends further on
  // by the tokens they added.
  std::vector<std::size_t> done;  // first token of each edit made
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    auto [end, fn] = it->second;
    for (const std::size_t at : done)
      if (at > it->first && at < it->second.first) end += 3;  // a wrap adds "FN", "(" and ")"
    wrap(t, it->first, end, fn, "");
    done.push_back(it->first);
  }
  return {};
}

}  // namespace db::detail
