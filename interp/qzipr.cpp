// Scanner helpers of the command language: blanks and line continuations, the leading dot, commas, integers.
#include "interp/qzipr.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "common/env.h"
#include "common/token.h"
#include "common/lexer.h"

namespace qz {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool partChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '*' || c == '?' || c == '$' || c == '.' ||
         c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

using common::Tok;

bool nonContent(Tok t) {
  return t == Tok::BlockComment || t == Tok::LineComment || t == Tok::Hint || t == Tok::LineHint ||
         t == Tok::Blank || t == Tok::Newline;
}

// The completeness record of one test.
using Record = qziprcarry::Record;

Tok top(const Record& r) { return r.stack.empty() ? Tok::None : r.stack.back(); }

// One token of SQL or Halvec text; false stops the scan.
bool sqlToken(Record& r, Tok t) {
  if (!nonContent(t)) r.empty = false;
  const Tok tp = top(r);
  const Tok last = r.last;
  auto stop = [&] {
    r.stack.clear();
    return false;
  };
  switch (t) {
    case Tok::LParen: ++r.parens; break;
    case Tok::RParen:
      if (r.parens == 0) return stop();
      --r.parens;
      break;
    case Tok::KwEnd:
      if (r.stack.empty()) return stop();
      r.stack.pop_back();
      break;
    case Tok::Semicolon:
      if (tp == Tok::KwProcedure || tp == Tok::KwFunction || tp == Tok::KwType) r.stack.pop_back();
      break;
    case Tok::KwBody:
      if (tp == Tok::KwPackage || tp == Tok::KwType) r.stack.back() = Tok::KwBody;
      break;
    case Tok::KwAs:
    case Tok::KwIs:
      if (tp == Tok::KwProcedure || tp == Tok::KwFunction) r.stack.back() = Tok::KwIs;
      break;
    case Tok::KwC:
    case Tok::KwJava:
      if (tp == Tok::KwIs && last == Tok::KwLanguage) r.stack.pop_back();
      break;
    case Tok::KwBegin:
      if (r.parens == 0 && (tp == Tok::KwDeclare || tp == Tok::KwBody || tp == Tok::KwIs)) r.stack.back() = Tok::KwBegin;
      else r.stack.push_back(Tok::KwBegin);
      break;
    case Tok::KwType:
      if (r.stack.empty() && last != Tok::KwDrop && last != Tok::KwAlter) r.stack.push_back(t);
      break;
    case Tok::KwCase:
      // A CASE expression inside parentheses ends with an END too: counting
      // only that END would close the enclosing block early.
      if (last != Tok::KwEnd && tp != Tok::KwType) r.stack.push_back(t);
      break;
    case Tok::KwIf:
    case Tok::KwLoop:
    case Tok::KwPackage:
    case Tok::KwProcedure:
    case Tok::KwFunction:
    case Tok::KwDeclare:
      if (r.parens == 0 && last != Tok::KwEnd && last != Tok::KwDrop && last != Tok::KwAlter && tp != Tok::KwType)
        r.stack.push_back(t);
      break;
    default:
      break;
  }
  return true;
}

bool javaToken(Record& r, Tok t) {
  if (!nonContent(t)) r.empty = false;
  if (t == Tok::LBrace) {
    r.stack.push_back(t);
    r.javaOpened = true;
  } else if (t == Tok::RBrace) {
    if (r.stack.empty()) return false;
    r.stack.pop_back();
  } else if (t == Tok::KwUsing && r.stack.empty()) {
    r.javaOpened = true;
  }
  return true;
}

// Whether the text starts a Java unit (CREATE [OR REPLACE] AND ... JAVA
// SOURCE, or JAVA SOURCE): the first words decide.
bool javaText(std::string_view text) {
  std::string head;
  for (char c : text.substr(0, 200)) head += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto java = head.find("JAVA ");
  if (java == std::string::npos) return false;
  const auto first = head.find_first_not_of(" \t\r\n");
  return first != std::string::npos && (head.compare(first, 5, "JAVA ") == 0 || head.compare(first, 7, "CREATE ") == 0) &&
         head.find("SOURCE", java) != std::string::npos && head.find("PROCEDURE") > java &&
         head.find("FUNCTION") > java && head.find("PACKAGE") > java;
}

}  // namespace

int qziprcnt(qziprscan& s) {
  for (;;) {
    while (!s.atEnd() && blank(s.peek())) ++s.pos;
    if (s.atEnd() || s.peek() != s.continuation) return 0;
    const char next = s.peek(1);
    if (next == '\0' && s.pos + 1 >= s.text.size()) {
      ++s.pos;
      return 2;
    }
    if (next == '\n') {
      if (s.pos + 2 >= s.text.size()) {
        s.pos += 2;
        return 2;
      }
      s.pos += 2;
      continue;
    }
    return 0;
  }
}

bool qziprblankrest(const qziprscan& s) {
  qziprscan rest = s;
  return qziprcnt(rest) == 0 && rest.atEnd();
}

int qziprdot(qziprscan& s) {
  qziprcnt(s);
  if (!s.atEnd() && s.peek() == '.') {
    ++s.pos;
    return 1;
  }
  return 0;
}

int qziprcomma(qziprscan& s, int& rc) {
  rc = qziprcnt(s);
  if (rc == 0 && !s.atEnd() && s.peek() == ',') {
    ++s.pos;
    return 1;
  }
  return 0;
}

int qziprinteger(common::Env& env, qziprscan& s, std::int32_t& value) {
  if (int rc = qziprcnt(s)) return rc;
  const char* begin = s.text.data() + s.pos;
  const char* end = s.text.data() + s.text.size();
  const char* digits = begin;
  if (digits < end && (*digits == '+')) ++digits;
  auto [p, ec] = std::from_chars(digits, end, value);
  if (ec != std::errc() || (p < end && !blank(*p) && *p != ',')) {
    env.errors().push(kQziprInteger);
    return 1;
  }
  s.pos += static_cast<std::size_t>(p - begin);
  return 0;
}

int qziprsname(common::Env& env, qziprscan& s, std::optional<qzisn>& out, char separator, bool check) {
  out.reset();
  if (int rc = qziprcnt(s)) return rc;
  if (s.atEnd()) return 0;
  const std::size_t start = s.pos;
  qzisn name;
  if (separator && s.peek() == separator) {
    name.absolute = true;
    ++s.pos;
  }
  bool bad = false;
  for (;;) {
    std::string part;
    bool quoted = false;
    bool more = false;  // a separator ended the part
    if (s.peek() == '"' && !s.atEnd()) {
      quoted = true;
      ++s.pos;
      for (;;) {
        if (s.atEnd()) {
          env.errors().push(kQziprOpenQuote);
          return 1;
        }
        if (s.peek() == '"' && s.peek(1) == '"') {
          part += "\"\"";
          s.pos += 2;
        } else if (s.peek() == '"') {
          ++s.pos;
          break;
        } else {
          part += s.peek();
          ++s.pos;
        }
      }
      if (separator && !s.atEnd() && s.peek() == separator) {
        ++s.pos;
        more = true;
      }
    } else if (!s.atEnd() && s.peek() != ',' && !blank(s.peek())) {
      while (!s.atEnd()) {
        const char c = s.peek();
        if (c == '"' && s.peek(1) == '"') {
          part += "\"\"";
          s.pos += 2;
          continue;
        }
        if (c == ',' || blank(c)) break;
        if (separator && c == separator) {
          ++s.pos;
          more = true;
          break;
        }
        if (check && !bad && !partChar(c)) bad = true;
        part += c;
        ++s.pos;
      }
    }
    if (!part.empty()) {
      if (part.size() > kQziprPartMax) {
        env.errors().push(kQziprTooLong, {part.substr(0, 30)});
        return 1;
      }
      if (bad) {
        env.errors().push(kQziprBadChar, {part});
        return 1;
      }
      name.parts.push_back(std::move(part));
      name.quoted.push_back(quoted);
    }
    if (!more) break;
  }
  if (!name.absolute && name.parts.empty()) return 0;
  name.typed = std::string(s.text.substr(start, s.pos - start));
  if (name.typed.size() > kQziprNameMax) {
    env.errors().push(kQziprTooLong, {name.typed.substr(0, 30)});
    return 1;
  }
  out = std::move(name);
  return 0;
}

void qzipriscomplete(std::string_view text, bool& complete, bool& empty) {
  qziprcarry carry;
  qzipriscomplete(text, complete, empty, carry);
}

void qzipriscomplete(std::string_view text, bool& complete, bool& empty, qziprcarry& carry) {
  complete = false;
  empty = false;
  if (text.empty()) {
    carry.reset();
    return;
  }
  const bool java = javaText(text);
  // The head that decides Java grows with the first lines; a text that
  // shrank or changed its dialect is scanned again from its start.
  if (!carry.valid || carry.covered > text.size() || carry.record.java != java) {
    carry.reset();
    carry.record.java = java;
  }
  Record& r = carry.record;
  if (!carry.stopped) {
    common::ScanOptions options;
    options.dialect = r.java ? common::ScanDialect::Java : common::ScanDialect::Halvec;
    options.openEnd = true;
    options.carry = static_cast<common::ScanCarry>(carry.lexCarry);
    bool open = false;
    // The lexer directly, keeping nothing: this runs for every line typed.
    // Resuming inside an open string or comment delivers its rest as a
    // token of the same kind, which changes the record no further.
    // Only the added part goes to the lexer (its positions are not used).
    common::Lexer lexer(text.substr(carry.covered), options);
    for (common::Token t = lexer.next(); t.tok != Tok::None; t = lexer.next()) {
      if (t.open) open = true;
      if (!(r.java ? javaToken(r, t.tok) : sqlToken(r, t.tok))) {
        carry.stopped = true;
        break;
      }
      if (r.first == Tok::None) r.first = t.tok;
      r.last = t.tok;
      if (!nonContent(t.tok)) r.lastContent = t.tok;
    }
    // A text the scanner cannot read (a stray character) is complete: the
    // compiler reports it.
    if (lexer.error().reason != common::LexError::None && !open) {
      carry.reset();
      complete = true;
      return;
    }
    carry.open = open;
    carry.lexCarry = static_cast<std::uint8_t>(lexer.carry());
    // Only a text ending in a line feed ends its last token for certain;
    // any other is scanned again from its start next time.
    carry.valid = text.back() == '\n';
    carry.covered = text.size();
  }
  if (r.last != Tok::None) empty = r.empty;
  // A word that closes nothing (END or ")" with nothing open) can never be
  // balanced by further lines: the text goes to the compiler, which reports
  // it, rather than swallowing the statements typed after it.
  if (carry.stopped) {
    complete = true;
    return;
  }
  if (carry.open || !r.stack.empty() || r.parens != 0) return;
  if (r.java && !r.javaOpened) return;
  // A comment ends at its line's end, not the statement: "SELECT a FROM t
  // -- note" goes on to its WHERE on the next line. Only a text of nothing
  // but comments is complete without a ";".
  complete = empty || r.lastContent == Tok::Semicolon || (r.java && r.lastContent == Tok::RBrace);
}

int qziprhalvec(common::Env& env, qziprscan& s, std::string& text) {
  const std::string_view rest = s.text.substr(std::min(s.pos, s.text.size()));
  bool complete = false, empty = false;
  qzipriscomplete(rest, complete, empty);
  if (!complete) return 2;
  if (empty) {
    env.errors().push(kQziprNoContent);
    return 1;
  }
  text = std::string(rest);
  s.pos = s.text.size();
  return 0;
}

}  // namespace qz
