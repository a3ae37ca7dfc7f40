// Arithmetic as exact calls: each chain of operands joined by + - * / is
// parsed with the usual precedence (unary signs first, then * and /, then +
// and -, left to right) and written as nested HV_ADD/HV_SUB/HV_MUL/HV_DIV
// calls; a unary minus becomes HV_NEG. Operands are names, literals, binds,
// calls, parenthesised groups and CASE ... END, each rewritten inside too.
// Results are NUMBER values in their byte form, which the storage compares
// and sorts exactly as it is.
#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <optional>

#include "sql_arithmetic.h"

namespace db::detail {

using common::Tok;

namespace {

bool isArith(Tok t) { return t == Tok::Plus || t == Tok::Minus || t == Tok::Asterisk || t == Tok::Slash; }

bool isAny(const SqlToken& t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (isWord(t, w)) return true;
  return false;
}

// Words of the statement's structure; any other word (a column named like
// a keyword, NULL, a function) is an operand.
bool clauseWord(const SqlToken& t) {
  return isAny(t, {"IN", "EXISTS", "VALUES", "AND", "OR", "NOT", "WHERE", "ON", "AS", "SELECT",
                   "FROM", "WHEN", "THEN", "ELSE", "SET", "BY", "HAVING", "ALL", "ANY", "SOME",
                   "USING", "INTO", "TABLE", "CHECK", "KEY", "REFERENCES", "UNIQUE", "DISTINCT",
                   "LIKE", "BETWEEN", "IS", "RETURNING", "JOIN", "UNION", "MINUS", "INTERSECT",
                   "EXCEPT", "DEFAULT", "RETURN", "OF", "PRIMARY", "FOREIGN", "CONSTRAINT",
                   "WITH", "OVER", "LIMIT", "OFFSET", "ESCAPE", "PRIOR", "UPDATE", "END", "CASE",
                   "ASC", "DESC", "NULLS", "FIRST", "LAST", "CONNECT", "START", "GROUP", "ORDER",
                   "FOR", "NOWAIT", "DELETE", "INSERT", "CREATE", "ALTER", "DROP", "LEFT",
                   "RIGHT", "INNER", "OUTER", "CROSS", "NATURAL", "FULL", "COLLATE", "GLOB",
                   "REGEXP", "MATCH", "ISNULL", "NOTNULL"});
}

// Identifiers and words that are not clause words (a column named like a
// keyword, NULL, a function) are operands.
bool valueWord(const SqlToken& t) {
  return (t.tok == Tok::Identifier || common::isWord(t.tok)) && !clauseWord(t);
}

std::size_t closing(const SqlTokens& t, std::size_t open, std::size_t to) {
  int depth = 0;
  for (std::size_t j = open; j < to; ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen && --depth == 0) return j;
  }
  return to;
}

class Rewriter {
 public:
  explicit Rewriter(const SqlTokens& t) : t_(t) {}

  // Rewrites t_[from, to).
  SqlTokens range(std::size_t from, std::size_t to) {
    SqlTokens out;
    std::size_t i = from;
    while (i < to) {
      // A sign is unary only where no operand ends just before it.
      const bool prevOperand = !out.empty() && endsOperand(out.back());
      std::size_t j = i;
      if ((prevOperand && isArith(t_[i].tok)) || !startsOperand(i, to)) {
        out.push_back(t_[i++]);
        continue;
      }
      std::optional<SqlTokens> chain = parseChain(j, to);
      if (!chain) {
        out.push_back(t_[i++]);
        continue;
      }
      out.insert(out.end(), chain->begin(), chain->end());
      i = j;
    }
    return out;
  }

 private:
  static bool endsOperand(const SqlToken& k) {
    if (k.tok == Tok::RParen || k.tok == Tok::StringLit || common::isNumberLiteral(k.tok) ||
        k.tok == Tok::Bind || k.tok == Tok::QuotedName)
      return true;
    return isWord(k, "END") || valueWord(k);
  }

  bool startsOperand(std::size_t i, std::size_t to) const {
    if (i >= to) return false;
    const SqlToken& k = t_[i];
    if (k.tok == Tok::Minus || k.tok == Tok::Plus) return startsOperand(i + 1, to);
    if (k.tok == Tok::QuotedName || k.tok == Tok::StringLit || common::isNumberLiteral(k.tok) ||
        k.tok == Tok::Bind || k.tok == Tok::LParen)
      return true;
    return isWord(k, "CASE") || valueWord(k);
  }

  struct Operand {
    SqlTokens tokens;
  };

  // One operand with its unary signs, rewritten inside; j moves past it.
  std::optional<Operand> operand(std::size_t& j, std::size_t to) {
    if (j >= to) return std::nullopt;
    if (t_[j].tok == Tok::Minus || t_[j].tok == Tok::Plus) {
      const SqlToken sign = t_[j++];
      auto inner = operand(j, to);
      if (!inner) return std::nullopt;
      if (sign.tok == Tok::Plus) return inner;
      // A negative literal stays a literal.
      if (inner->tokens.size() == 1 && common::isNumberLiteral(inner->tokens[0].tok)) {
        SqlToken lit = inner->tokens[0];
        // Two signs cancel: the text stays one number ("- -63" is 63, never "--63").
        lit.text = lit.text.starts_with('-') ? lit.text.substr(1) : "-" + lit.text;
        lit.gap = sign.gap;
        return Operand{{lit}};
      }
      return Operand{call("HV_NEG", sign.gap, {inner->tokens})};
    }
    const std::size_t start = j;
    const SqlToken& k = t_[j];
    Operand out;
    if (k.tok == Tok::LParen) {
      const std::size_t close = closing(t_, j, to);
      if (close >= to) return std::nullopt;
      out.tokens.push_back(t_[j]);
      SqlTokens inner = range(j + 1, close);
      out.tokens.insert(out.tokens.end(), inner.begin(), inner.end());
      out.tokens.push_back(t_[close]);
      j = close + 1;
      return out;
    }
    if (isWord(k, "CASE")) {
      int depth = 0;
      std::size_t e = j;
      for (; e < to; ++e) {
        if (isWord(t_[e], "CASE")) ++depth;
        else if (isWord(t_[e], "END") && --depth == 0) break;
      }
      if (e >= to) return std::nullopt;
      out.tokens.push_back(t_[j]);
      SqlTokens inner = range(j + 1, e);
      out.tokens.insert(out.tokens.end(), inner.begin(), inner.end());
      out.tokens.push_back(t_[e]);
      j = e + 1;
      return out;
    }
    if (isName(k)) {
      ++j;
      while (j + 1 < to && t_[j].tok == Tok::Period && isName(t_[j + 1])) j += 2;
      out.tokens.assign(t_.begin() + static_cast<std::ptrdiff_t>(start), t_.begin() + static_cast<std::ptrdiff_t>(j));
      if (j < to && t_[j].tok == Tok::LParen) {
        const std::size_t close = closing(t_, j, to);
        if (close >= to) return std::nullopt;
        SqlToken name = out.tokens.size() == 1 ? out.tokens[0] : SqlToken{};
        // SUM and AVG add exactly.
        if (out.tokens.size() == 1 && (isWord(name, "SUM") || isWord(name, "AVG"))) {
          out.tokens[0].tok = Tok::Identifier;
          out.tokens[0].text = isWord(name, "SUM") ? "HV_SUM" : "HV_AVG";
        }
        out.tokens.push_back(t_[j]);
        SqlTokens inner = range(j + 1, close);
        out.tokens.insert(out.tokens.end(), inner.begin(), inner.end());
        out.tokens.push_back(t_[close]);
        j = close + 1;
        // A window function's OVER (...) belongs to its call.
        if (j + 1 < to && isWord(t_[j], "OVER") && t_[j + 1].tok == Tok::LParen) {
          const std::size_t end = closing(t_, j + 1, to);
          if (end >= to) return std::nullopt;
          out.tokens.push_back(t_[j]);
          out.tokens.push_back(t_[j + 1]);
          SqlTokens spec = range(j + 2, end);
          out.tokens.insert(out.tokens.end(), spec.begin(), spec.end());
          out.tokens.push_back(t_[end]);
          j = end + 1;
        }
      }
      return out;
    }
    out.tokens.push_back(t_[j++]);
    return out;
  }

  static SqlTokens call(const char* fn, const std::string& gap, std::initializer_list<SqlTokens> args) {
    SqlTokens out;
    SqlToken name = madeToken(Tok::Identifier, fn);
    name.gap = gap;
    out.push_back(name);
    SqlToken open = madeToken(Tok::LParen, "(");
    open.gap.clear();
    out.push_back(open);
    bool first = true;
    for (const SqlTokens& a : args) {
      if (!first) {
        SqlToken comma = madeToken(Tok::Comma, ",");
        comma.gap.clear();
        out.push_back(comma);
      }
      std::size_t at = out.size();
      out.insert(out.end(), a.begin(), a.end());
      if (first && at < out.size()) out[at].gap.clear();
      first = false;
    }
    SqlToken close = madeToken(Tok::RParen, ")");
    close.gap.clear();
    out.push_back(close);
    return out;
  }

  // operand { op operand }.
  std::optional<SqlTokens> parseChain(std::size_t& j, std::size_t to) {
    auto first = operand(j, to);
    if (!first) return std::nullopt;
    std::vector<SqlTokens> operands{first->tokens};
    std::vector<SqlToken> ops;
    while (j < to && isArith(t_[j].tok) && startsOperand(j + 1, to)) {
      std::size_t k = j + 1;
      auto next = operand(k, to);
      if (!next) break;
      ops.push_back(t_[j]);
      operands.push_back(next->tokens);
      j = k;
    }
    if (ops.empty()) return operands[0];
    // * and / first, left to right, then + and -.
    std::vector<Run> terms(1);
    terms[0].operands.push_back(std::move(operands[0]));
    Run sum;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (ops[k].tok == Tok::Asterisk || ops[k].tok == Tok::Slash) {
        terms.back().ops.push_back(ops[k]);
        terms.back().operands.push_back(std::move(operands[k + 1]));
      } else {
        sum.ops.push_back(ops[k]);
        terms.emplace_back();
        terms.back().operands.push_back(std::move(operands[k + 1]));
      }
    }
    for (Run& term : terms) sum.operands.push_back(fold(term));
    return fold(sum);
  }

  // Operands joined by operators of one level, applied left to right.
  struct Run {
    std::vector<SqlTokens> operands;
    std::vector<SqlToken> ops;
  };

  // A short run as nested calls; a long one, whose nesting the storage's
  // parser could not take, as one HV_CHAIN over its operands gathered in
  // lists of lists (sql_chain.cpp), which applies them in the same order.
  static SqlTokens fold(Run& run) {
    if (run.ops.empty()) return std::move(run.operands[0]);
    if (run.operands.size() > kLongChain) {
      std::string text = "'";
      for (const SqlToken& op : run.ops) text += op.text;
      text += "'";
      const std::string gap = run.operands[0].empty() ? " " : run.operands[0][0].gap;
      return call("HV_CHAIN", gap, {{madeToken(Tok::StringLit, text)}, lists(run.operands)});
    }
    SqlTokens acc = std::move(run.operands[0]);
    for (std::size_t k = 0; k < run.ops.size(); ++k) {
      const std::string gap = acc.empty() ? " " : acc[0].gap;
      const Tok op = run.ops[k].tok;
      const char* fn = op == Tok::Plus ? "HV_ADD" : op == Tok::Minus ? "HV_SUB" : op == Tok::Asterisk ? "HV_MUL" : "HV_DIV";
      acc = call(fn, gap, {acc, run.operands[k + 1]});
    }
    return acc;
  }

  // HV_TERMS(...) of up to kListSize operands each, then HV_TERM_LISTS(...)
  // of up to kListSize lists, level by level, down to one list: the depth
  // grows with the logarithm of the count.
  static SqlTokens lists(std::vector<SqlTokens>& items) {
    const char* fn = "HV_TERMS";
    while (true) {
      std::vector<SqlTokens> next;
      for (std::size_t a = 0; a < items.size(); a += kListSize) {
        const std::size_t b = std::min(items.size(), a + kListSize);
        next.push_back(callOf(fn, std::span(items).subspan(a, b - a)));
      }
      if (next.size() == 1) return std::move(next[0]);
      items = std::move(next);
      fn = "HV_TERM_LISTS";
    }
  }

  static SqlTokens callOf(const char* fn, std::span<SqlTokens> args) {
    SqlTokens out;
    SqlToken name = madeToken(Tok::Identifier, fn);
    out.push_back(name);
    SqlToken open = madeToken(Tok::LParen, "(");
    open.gap.clear();
    out.push_back(open);
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k) {
        SqlToken comma = madeToken(Tok::Comma, ",");
        comma.gap.clear();
        out.push_back(comma);
      }
      const std::size_t at = out.size();
      std::move(args[k].begin(), args[k].end(), std::back_inserter(out));
      if (k == 0 && at < out.size()) out[at].gap.clear();
    }
    SqlToken close = madeToken(Tok::RParen, ")");
    close.gap.clear();
    out.push_back(close);
    return out;
  }

  // Runs up to this many operands stay nested calls (the storage's parser
  // takes some thirty levels); a list holds at most kListSize, under the
  // storage's limit on a call's arguments.
  static constexpr std::size_t kLongChain = 16;
  static constexpr std::size_t kListSize = 100;

  const SqlTokens& t_;
};

}  // namespace

Status rewriteArithmetic(SqlTokens& t) {
  // A * after "(", ".", "," or SELECT is COUNT(*), t.* or a select list's
  // star, no operator: a statement with no other leaves its tokens as they are.
  bool any = false;
  for (std::size_t i = 0; i < t.size() && !any; ++i) {
    const SqlToken& k = t[i];
    if (k.tok == Tok::Asterisk)
      any = i > 0 && t[i - 1].tok != Tok::LParen && t[i - 1].tok != Tok::Period &&
            t[i - 1].tok != Tok::Comma && !isAny(t[i - 1], {"SELECT", "DISTINCT", "UNIQUE", "ALL"});
    else
      any = isArith(k.tok) || isWord(k, "SUM") || isWord(k, "AVG");
  }
  if (!any) return {};
  Rewriter r(t);
  SqlTokens out = r.range(0, t.size());
  t = std::move(out);
  return {};
}

}  // namespace db::detail
