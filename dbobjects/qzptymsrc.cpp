// Method declarations read from a type specification's text: a small
// tokenizer (comments, literals and quoted names kept whole) and a walk over
// MEMBER / STATIC / MAP / ORDER FUNCTION or PROCEDURE declarations.
#include "dbobjects/qzptymsrc.h"

#include <cctype>
#include <charconv>
#include <map>
#include <string>

namespace qz {

namespace {

// A quoted name counts as a word like a bare one, while a string literal keeps its quotes and does
// not.
struct Token {
  std::string text;   // upper case unless quoted or a literal
  bool word = false;  // a name or keyword (not punctuation, number or literal)
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      i = s.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (s.substr(i, 2) == "/*") {
      i = s.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (c == '\'' || c == '"') {
      // A literal or quoted name, doubled quotes inside.
      std::size_t j = i + 1;
      while (j < s.size() && !(s[j] == c && (j + 1 >= s.size() || s[j + 1] != c))) j += s[j] == c ? 2 : 1;
      // An unclosed quote takes the rest of the text; i then lands past the end, which stops the
      // loop.
      const std::string_view whole = s.substr(i, std::min(j + 1, s.size()) - i);
      out.push_back({std::string(c == '"' && whole.size() >= 2 ? whole.substr(1, whole.size() - 2) : whole), c == '"'});
      i = j + 1;
    } else if (wordChar(c)) {
      // Dots and percent signs stay inside the word, so HR.ADDR is one token, which datatype()
      // splits later.
      std::size_t j = i;
      while (j < s.size() && (wordChar(s[j]) || s[j] == '.' || s[j] == '%')) ++j;
      const bool number = std::isdigit(static_cast<unsigned char>(c));
      out.push_back({upper(s.substr(i, j - i)), !number});
      i = j;
    } else if (s.substr(i, 2) == ":=") {
      out.push_back({":=", false});
      i += 2;
    } else {
      out.push_back({std::string(1, c), false});
      ++i;
    }
  }
  return out;
}

// An index past the end is simply no match, so callers may probe a position without checking it
// first.
bool is(const std::vector<Token>& t, std::size_t i, std::string_view text) {
  return i < t.size() && t[i].text == text && (t[i].word || !std::isalpha(static_cast<unsigned char>(text[0])));
}

std::int32_t number(const std::string& s) {
  std::int32_t v = 0;
  // Text without leading digits, or a value too big for 32 bits, leaves v at 0: the "*" of
  // NUMBER(*, 2) gives precision 0.
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// A datatype from tokens [i, end): [REF] [owner.]name [words] [(n[, m])].
qzptd datatype(const std::vector<Token>& t, std::size_t i, std::size_t end) {
  qzptd d;
  if (i < end && is(t, i, "REF")) {
    d.modifier = "REF";
    ++i;
  }
  std::string name;
  // Words are joined by one space, so DOUBLE PRECISION becomes a single name; only a name of one
  // word is split at its dot into owner and name.
  for (; i < end && t[i].word; ++i) name += (name.empty() ? "" : " ") + t[i].text;
  if (const std::size_t dot = name.find('.'); dot != std::string::npos && name.find(' ') == std::string::npos) {
    d.owner = name.substr(0, dot);
    name.erase(0, dot + 1);
  }
  d.name = name;
  // NUMBER(10, 2) gives precision 10 and scale 2, NUMBER(5) precision 5, VARCHAR2(30) length 30.
  // Two numbers are precision and scale whatever the name.
  if (i + 2 < end && t[i].text == "(") {
    const std::int32_t a = number(t[i + 1].text);
    if (i + 3 < end && t[i + 2].text == ",") {
      d.precision = a;
      d.scale = number(t[i + 3].text);
    } else if (d.name == "NUMBER" || d.name == "DECIMAL" || d.name == "FLOAT") {
      d.precision = a;
    } else {
      d.length = a;
    }
  }
  return d;
}

// One parameter from tokens [i, end).
qzptp parameter(const std::vector<Token>& t, std::size_t i, std::size_t end) {
  qzptp p;
  if (i < end) p.name = t[i++].text;
  bool in = false, out = false;
  for (; i < end; ++i) {
    if (is(t, i, "IN")) in = true;
    else if (is(t, i, "OUT")) out = true;
    else if (!is(t, i, "NOCOPY")) break;
  }
  // The mode numbers are those qzptycgen.cpp writes out: 1 IN, also when no mode is given, 2 OUT,
  // 3 IN OUT.
  p.mode = out ? (in ? 3 : 2) : 1;
  std::size_t typeEnd = i;
  while (typeEnd < end && !is(t, typeEnd, "DEFAULT") && t[typeEnd].text != ":=") ++typeEnd;
  p.type = datatype(t, i, typeEnd);
  // The default is rebuilt from tokens, not copied: a+1 becomes "A + 1", and comments and line
  // breaks are gone.
  for (std::size_t k = typeEnd + 1; k < end; ++k) p.defaultValue += (k > typeEnd + 1 ? " " : "") + t[k].text;
  return p;
}

// The index of the token closing the bracket opened at i (or the end).
std::size_t closing(const std::vector<Token>& t, std::size_t i) {
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].text == "(" && !t[i].word) ++depth;
    else if (t[i].text == ")" && !t[i].word && --depth == 0) return i;
  }
  return t.size();
}

}  // namespace

void qzptymfromsource(std::string_view spec, std::vector<qzptm>& methods) {
  const std::vector<Token> t = tokens(spec);
  std::map<std::string, int> seen;  // declarations of each name so far
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (!(is(t, i, "FUNCTION") || is(t, i, "PROCEDURE"))) continue;
    // MAP and ORDER methods pass because MEMBER stands between that word and FUNCTION. A
    // declaration skipped here does not count in seen either.
    if (i == 0 || !(is(t, i - 1, "MEMBER") || is(t, i - 1, "STATIC"))) continue;
    const bool function = is(t, i, "FUNCTION");
    const std::string name = t[i + 1].text;
    const int nth = seen[name]++;
    qzptm declared;
    std::size_t k = i + 2;
    if (k < t.size() && t[k].text == "(" && !t[k].word) {
      const std::size_t close = closing(t, k);
      std::size_t from = k + 1;
      int depth = 0;
      for (std::size_t j = from; j <= close && j < t.size(); ++j) {
        if (!t[j].word && t[j].text == "(") ++depth;
        if (!t[j].word && t[j].text == ")") --depth;
        // The comma in NUMBER(5, 2) is at depth 1 and splits nothing. At the closing bracket depth
        // is already -1, hence the separate test on j. An empty "()" adds no parameter.
        if (j == close || (depth == 0 && !t[j].word && t[j].text == ",")) {
          if (j > from) declared.parameters.push_back(parameter(t, from, j));
          from = j + 1;
        }
      }
      k = close + 1;
    }
    if (function && is(t, k, "RETURN")) {
      std::size_t end = k + 1;
      int depth = 0;
      // The result ends at a comma, semicolon or listed keyword outside brackets, or at a ")" that
      // was not opened here, which closes the type's own list.
      for (; end < t.size(); ++end) {
        if (!t[end].word && t[end].text == "(") ++depth;
        else if (!t[end].word && t[end].text == ")" && depth-- == 0) break;
        else if (depth == 0 && !t[end].word && (t[end].text == "," || t[end].text == ";")) break;
        else if (depth == 0 && (is(t, end, "IS") || is(t, end, "AS") || is(t, end, "PRAGMA"))) break;
      }
      declared.returnType = datatype(t, k + 1, end);
    }
    int at = 0;
    for (qzptm& m : methods) {
      if (m.name != name) continue;
      // The second declaration of F has nth 1 and so reaches the second F in methods. Methods that
      // already have parameters are counted too, which keeps the overloads aligned.
      if (at++ != nth) continue;
      if (m.parameters.empty()) m.parameters = std::move(declared.parameters);
      if (!m.returnType) m.returnType = std::move(declared.returnType);
      break;
    }
  }
}

}  // namespace qz
