// The construct scanners measure from a character offset; spans are given
// here as the text they cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/qzpcvscan.h"

namespace qz {
namespace {

std::size_t charOffset(std::string_view text, std::string_view needle) {
  const std::size_t b = text.find(needle);
  EXPECT_NE(b, std::string_view::npos) << needle;
  return qzpcvchars(text.substr(0, b));
}

std::string spanText(std::string_view text, std::size_t off, qzpcvspan s) {
  const std::size_t b = qzpcvbyteof(text, off);
  EXPECT_EQ(qzpcvchars(text.substr(b, s.bytes)), s.chars);
  return std::string(text.substr(b, s.bytes));
}

struct SpanCase {
  const char* what;
  std::string text;
  std::string start;     // the scan starts at its first occurrence
  std::string expected;  // the span's text
};

TEST(Scanners, DefaultExpressionSpans) {
  const std::vector<SpanCase> cases = {
      {"call with two arguments, then a parameter", "p(a OUT NUMBER := f(1, 2), b NUMBER)", ":=", ":= f(1, 2)"},
      {"DEFAULT up to the closing parenthesis", "p(a IN OUT DATE DEFAULT SYSDATE)", "DEFAULT", "DEFAULT SYSDATE"},
      {"runs over lines, comment inside", "p(a OUT NUMBER := 1 + -- one\n  2, b NUMBER)", ":=", ":= 1 + -- one\n  2"},
      {"a comment before := is taken along", "p(a OUT NUMBER /* c */ := 3)", "/* c */", "/* c */ := 3"},
      // Started at the name, the scan would take the name and type along.
      {"refused at the parameter's name", "p(a OUT NUMBER := 1)", "a OUT", ""},
      {"no default at all", "p(a OUT NUMBER, b DATE)", "a OUT", ""},
      {"to the end of the text", "x := 1 + y", ":=", ":= 1 + y"},
      {"unscannable text", "x := 'open", ":=", ""},
  };
  for (const SpanCase& c : cases) {
    const std::size_t off = charOffset(c.text, c.start);
    EXPECT_EQ(spanText(c.text, off, qzpcvdfltexp(c.text, off)), c.expected) << c.what;
  }
}

TEST(Scanners, ConstraintSpans) {
  const std::vector<SpanCase> cases = {
      {"two numbers, then NOT NULL", "n NUMBER(5, 2) NOT NULL", "(5", "(5, 2)"},
      {"nested and over a line", "v VARCHAR2((10\n)) x", "((", "((10\n))"},
      {"no parenthesis after the word", "v VARCHAR2 NOT NULL", "VARCHAR2", ""},
      {"started at the word before it", "c CHAR (3);", "CHAR", ""},
  };
  for (const SpanCase& c : cases) {
    const std::size_t off = charOffset(c.text, c.start);
    EXPECT_EQ(spanText(c.text, off, qzpcvconstraint(c.text, off)), c.expected) << c.what;
  }
}

TEST(Scanners, LengthCalls) {
  struct Case {
    const char* what;
    std::string text;
    std::string start;
    bool found;
    std::string call;  // the call found
    std::string next;  // the search goes on at this text's first occurrence ("" = end)
  };
  const std::vector<Case> cases = {
      {"plain call", "x := LENGTH(a) + 1;", "x", true, "LENGTH(a)", " + 1;"},
      {"nested parentheses", "y := length(f(a, (b))) * 2;", "y", true, "length(f(a, (b)))", " * 2;"},
      {"qualified LENGTH is no call, search goes on after it", "n := s.LENGTH(1) + LENGTH(t);", "n", false, "",
       "(1) +"},
      {"started after the qualified one", "n := s.LENGTH(1) + LENGTH(t);", "(1)", true, "LENGTH(t)", ";"},
      {"a variable named LENGTH", "LENGTH := 3; z := LENGTH(q);", "LENGTH", false, "", " := 3"},
      {"a declared function named LENGTH", "FUNCTION LENGTH(a NUMBER) RETURN NUMBER", "FUNCTION", false, "", "(a"},
      {"a second group is not part of the call", "w := LENGTH(a)(b);", "w", true, "LENGTH(a)", "(b)"},
      {"LENGTH at the end of the text", "x := LENGTH", "x", false, "", ""},
      {"call left open", "x := LENGTH(a", "x", false, "", "(a"},
      {"after a multibyte character", "s := 'äö' || LENGTH(s);", "s", true, "LENGTH(s)", ";"},
      {"comment between word and parenthesis", "x := LENGTH /* c */ (a);", "x", true, "LENGTH /* c */ (a)", ";"},
  };
  for (const Case& c : cases) {
    const std::size_t off = charOffset(c.text, c.start);
    const qzpcvlengthcall r = qzpcvlengthexp(c.text, off);
    EXPECT_EQ(r.found, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(r.text, c.call) << c.what;
      EXPECT_EQ(spanText(c.text, r.offset, r.span), c.call) << c.what;
    }
    const std::size_t next = c.next.empty() ? qzpcvchars(c.text) : charOffset(c.text, c.next);
    EXPECT_EQ(r.next, next) << c.what;
  }
}

TEST(Scanners, TokensAndPositions) {
  const std::string text = "a := 'äö';\nCHAR(1) -- x\n";
  EXPECT_EQ(qzpcvtokenlen(text, 0), 1u);
  EXPECT_EQ(qzpcvtokenlen(text, 2), 2u);             // :=
  EXPECT_EQ(qzpcvtokenlen(text, 5), 4u);             // 'äö' counts characters
  EXPECT_EQ(qzpcvtokenlen(text, 1), 0u);             // a blank: no token starts there
  EXPECT_EQ(qzpcvtokenlen(text, 11), 4u);            // CHAR
  EXPECT_EQ(qzpcvtokenlen(text, qzpcvchars(text)), 0u);

  std::uint32_t line = 0, column = 0;
  qzpcvlinecol(text, 0, line, column);
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(1u, 1u));
  qzpcvlinecol(text, 11, line, column);  // just after the newline
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(2u, 1u));
  qzpcvlinecol(text, 9, line, column);  // ';' after the two multibyte characters
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(1u, 10u));
  qzpcvlinecol(text, 1000, line, column);  // beyond the end: the end's position
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(3u, 1u));

  // Offsets of positions: a column up to just after a line's last character
  // exists; beyond it, or on a line that does not exist, there is none.
  EXPECT_EQ(qzpcvoffset(text, 1, 10), std::optional<std::size_t>(9));
  EXPECT_EQ(qzpcvoffset(text, 2, 1), std::optional<std::size_t>(11));
  EXPECT_EQ(qzpcvoffset(text, 1, 11), std::optional<std::size_t>(10));  // the newline
  EXPECT_EQ(qzpcvoffset(text, 1, 12), std::nullopt);
  EXPECT_EQ(qzpcvoffset(text, 4, 1), std::nullopt);
  EXPECT_EQ(qzpcvoffset(text, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace qz
