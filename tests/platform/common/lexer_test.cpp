/*
 * Checks the scanner against fixed texts: token codes, keyword lookup, token classes, positions,
 * layout, failures and scanning in pieces. A Lexer is built over a view with options and then
 * asked for tokens until it gives Tok::None. That value marks both the end of the text and a
 * failure, so status() and error() have to be read afterwards to tell them apart. Text that ends
 * inside a comment, string or hint can be passed on by giving carry() to the scanner of the next
 * piece.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/lexer.h"
#include "common/token.h"

using namespace common;

namespace {

// For texts that must scan without failure: it drains the scanner and then expects status 0,
// reporting the reason otherwise. The check is not fatal, so the codes gathered so far are still
// returned and compared.
std::vector<Tok> codes(std::string_view text, ScanOptions opts = {}) {
  Lexer lx(text, opts);
  std::vector<Tok> out;
  for (Token t = lx.next(); t.tok != Tok::None; t = lx.next()) out.push_back(t.tok);
  EXPECT_EQ(lx.status(), 0) << text << ": " << lexErrorText(lx.error().reason);
  return out;
}

// Keeps whole tokens for tests of offsets, lines and columns. It does not look at the status, so a
// text that fails gives the tokens before the failure.
std::vector<Token> tokens(std::string_view text, ScanOptions opts = {}) {
  Lexer lx(text, opts);
  std::vector<Token> out;
  for (Token t = lx.next(); t.tok != Tok::None; t = lx.next()) out.push_back(t);
  return out;
}

using V = std::vector<Tok>;

}  // namespace

// The codes text analysers test: each spelled token scans to its fixed code.
TEST(TokenCodes, FixedCodesOfTheRoles) {
  // These numbers are written out, not taken from the enum, so renumbering a token makes the test
  // fail. The low 16 bits are the index that the table test walks, as in 0x480000f5 for index
  // 0xf5; the flags sit above them.
  struct Case {
    std::string_view text;
    std::uint32_t code;
  } cases[] = {
      {"FUNCTION", 0x480000f5}, {"PROCEDURE", 0x5000020d}, {"PACKAGE", 0x490001e7}, {"TYPE", 0x480002d5},
      {"BODY", 0x4800003a},     {"BEGIN", 0x50000030},     {"DECLARE", 0x500000a5}, {"CLASS", 0x41000060},
      {"JAVA", 0x48000134},     {"SOURCE", 0x40000278},    {"IS", 0x90000131},      {"AS", 0x9000001c},
      {"RETURN", 0x49000236},   {"IN", 0x90000113},        {"OUT", 0x080001e3},     {"END", 0x500000c5},
      {"AND", 0x90000017},      {"CREATE", 0x9000008d},    {"OR", 0x900001db},      {"PUBLIC", 0x91000210},
      {"ABSTRACT", 0x01000007}, {"FINAL", 0x010000e3},     {"COMPILE", 0x40000073}, {"NOFORCE", 0x400001a7},
      {"RESOLVE", 0x40000231},  {"REPLACE", 0x4200022d},   {"FORCE", 0x480000ee},   {"LANGUAGE", 0x08000139},
      {"C", 0x08000044},        {"USING", 0x480002f1},     {"ALTER", 0x90000014},   {"DROP", 0x900000be},
      {"CASE", 0x1100004b},     {"IF", 0x5100010f},        {"LOOP", 0x08000158},    {"SET", 0x90000263},
      {"ROLE", 0x4000023c},     {"GRANT", 0x900000fe},     {"REVOKE", 0x9000023a},  {"RENAME", 0x8000022b},
      {"TRUNCATE", 0x400002d1}, {"ANALYZE", 0x40000015},   {"ASSOCIATE", 0x40000020},
      {"DISASSOCIATE", 0x400000b6}, {"AUDIT", 0x80000026}, {"NOAUDIT", 0x800001a1}, {"COMMENT", 0x8800006f},
      {"CALL", 0x40000047},     {"EXPLAIN", 0x400000d6},   {"TRIGGER", 0x800002cd}, {"TABLE", 0x900002a9},
      {"VIEW", 0x900002fb},     {"RESOURCE", 0x90000233},  {"NAMED", 0x40000182},   {"DEFAULT", 0x910000a7},
      {"LENGTH", 0x0a000140},   {";", 0x24800349},         {"(", 0x24800336},       {")", 0x24800346},
      {",", 0x2480031b},        {".", 0x24800340},         {"{", 0x24800330},       {"}", 0x24800344},
      {":=", 0x24000311},       {"/* c */", 0x2480031c},   {"-- c", 0x2400031d},    {"/*+ h */", 0x2400032a},
      {"--+ h", 0x2400032b},
  };
  for (const auto& c : cases) {
    Lexer lx(c.text);
    Token t = lx.next();
    EXPECT_EQ(tokCode(t.tok), c.code) << c.text;
    EXPECT_EQ(t.length, c.text.size()) << c.text;
    EXPECT_EQ(lx.next().tok, Tok::None) << c.text;
  }
  // Codes with a role and no spelling of ours keep their identity.
  EXPECT_EQ(tokCode(Tok::ParamMarker), 0x24800317u);
  EXPECT_EQ(tokCode(Tok::JavaNameWord), 0x48000250u);
  EXPECT_EQ(tokCode(Tok::JavaObjectWord), 0x400002a5u);
  // The two further non-content tokens are white space and line ends.
  EXPECT_EQ(tokCode(Tok::Blank), 0x24800318u);
  EXPECT_EQ(tokCode(Tok::Newline), 0x24000319u);
}

// One table: indices unique, words alphabetical, every word found by its
// spelling, non-words ordered by name, flags as the scheme says.
TEST(TokenTable, ConsistentScheme) {
  std::string lastWord, lastName;
  int words = 0;
  // Indices without a token give Tok::None and are passed over, so the numbering may have gaps.
  for (std::uint32_t i = 0; i < kTokIndexEnd; ++i) {
    Tok t = tokenAt(i);
    if (t == Tok::None) continue;
    EXPECT_EQ(tokIndex(t), i);
    EXPECT_TRUE(isKnownTok(tokCode(t)));
    // Bits 16 to 22 stay zero in a code. Bit 23 is left out of the mask because codes such as
    // 0x2480031b use it.
    EXPECT_EQ(tokCode(t) & 0x007f0000u, 0u) << tokenName(t);
    EXPECT_FALSE(tokenName(t).empty()) << i;
    if (isWord(t)) {
      // Index 0x310 divides the table: words lie below it, all other tokens at or above it.
      EXPECT_LT(i, 0x310u);
      // The mask leaves out the bits of 0x24000000, so a word needs at least one flag besides
      // those two. FUNCTION has 0x48 in its top byte and passes; a top byte of 0x24 would give
      // zero.
      EXPECT_NE(tokCode(t) & 0xdb000000u, 0u) << tokenName(t);
      std::string_view w = spelling(t);
      if (w.empty()) continue;  // a role code without a spelling
      // Strictly less also rules out two words with the same spelling. The first word passes
      // because lastWord starts empty.
      EXPECT_LT(lastWord, std::string(w));
      lastWord = w;
      EXPECT_EQ(lookupWord(w), t) << w;
      ++words;
    } else {
      EXPECT_GE(i, 0x310u);
      // Same ordering rule for the other tokens, but by name, since some of them have no fixed
      // spelling.
      EXPECT_LT(lastName, std::string(tokenName(t)));
      lastName = tokenName(t);
      // A spelled delimiter scans to itself.
      if (!spelling(t).empty() && t != Tok::LBracket && t != Tok::RBracket) {  // [ ] are Java's
        auto v = codes(spelling(t));
        // Has to be fatal, because v[0] is read next.
        ASSERT_EQ(v.size(), 1u) << spelling(t);
        EXPECT_EQ(v[0], t) << spelling(t);
      }
    }
  }
  EXPECT_GT(words, 130);
  // The flags are those of a delimiter, but no token has index 0x300.
  EXPECT_FALSE(isKnownTok(0x24800300u));
  // The index of FUNCTION is right here and one bit of the zero field is set, so a known code must
  // match in full and not just by index.
  EXPECT_FALSE(isKnownTok(0x480000f5u | 0x00010000u));
  // FUNCTION and TYPE carry the same top byte, 0x48, in the code table above, yet one is reserved
  // and the other is not. Being reserved can therefore not be read from that byte alone.
  EXPECT_TRUE(isReservedWord(Tok::KwSelect));
  EXPECT_TRUE(isReservedWord(Tok::KwFunction));
  EXPECT_FALSE(isReservedWord(Tok::KwType));
  EXPECT_FALSE(isReservedWord(Tok::Identifier));
}

TEST(Lexer, KeywordsAreCaseInsensitive) {
  // Whatever the case of the letters, one token comes back, and it is the same one.
  for (std::string_view w : {"begin", "Begin", "bEgIn", "BEGIN"}) EXPECT_EQ(codes(w), V{Tok::KwBegin}) << w;
  EXPECT_EQ(codes("exception_init Restrict_References"), (V{Tok::KwExceptionInit, Tok::KwRestrictReferences}));
  EXPECT_EQ(lookupWord("elsif"), Tok::KwElsif);
  // Lookup needs the whole word, so a keyword with a letter added is not found, and neither is the
  // empty word.
  EXPECT_EQ(lookupWord("BEGINS"), Tok::None);
  EXPECT_EQ(lookupWord(""), Tok::None);
  // A word is the whole identifier; names are not keywords.
  EXPECT_EQ(codes("BEGINX x$1 a#b_c NUMBER ÄBC café"),
            (V{Tok::Identifier, Tok::Identifier, Tok::Identifier, Tok::Identifier, Tok::Identifier,
               Tok::Identifier}));
}

TEST(Lexer, EveryTokenClass) {
  // Several rows are about where one token stops. "1..3" has to give 1, the range sign and 3,
  // although "5." and ".5" alone are decimals. ":NEW.sal" is a bind, a period and a name, while
  // ":=" wins over a bind. The four spellings of "not equal" keep separate tokens. A "+" directly
  // after a comment opener makes it a hint.
  struct Case {
    std::string_view text;
    V expect;
  } cases[] = {
      {"x := y ** 2 || 'a';",
       {Tok::Identifier, Tok::Assign, Tok::Identifier, Tok::Power, Tok::IntegerLit, Tok::Concat, Tok::StringLit,
        Tok::Semicolon}},
      {"p(b => 2, a => 1)",
       {Tok::Identifier, Tok::LParen, Tok::Identifier, Tok::Arrow, Tok::IntegerLit, Tok::Comma, Tok::Identifier,
        Tok::Arrow, Tok::IntegerLit, Tok::RParen}},
      {"a<>b!=k~=d^=e<=f>=g<h>i=j",
       {Tok::Identifier, Tok::Ne, Tok::Identifier, Tok::NeBang, Tok::Identifier, Tok::NeTilde, Tok::Identifier,
        Tok::NeCaret, Tok::Identifier, Tok::Le, Tok::Identifier, Tok::Ge, Tok::Identifier, Tok::Lt, Tok::Identifier,
        Tok::Gt, Tok::Identifier, Tok::Eq, Tok::Identifier}},
      {"-a+b*k/d", {Tok::Minus, Tok::Identifier, Tok::Plus, Tok::Identifier, Tok::Asterisk, Tok::Identifier,
                    Tok::Slash, Tok::Identifier}},
      {"FOR i IN REVERSE 1..3 LOOP",
       {Tok::KwFor, Tok::Identifier, Tok::KwIn, Tok::KwReverse, Tok::IntegerLit, Tok::DotDot, Tok::IntegerLit,
        Tok::KwLoop}},
      {"42 3.5 .5 5. 1.2E-3 1e5 7E+2", {Tok::IntegerLit, Tok::DecimalLit, Tok::DecimalLit, Tok::DecimalLit,
                                        Tok::ExpLit, Tok::ExpLit, Tok::ExpLit}},
      // An E without digits ends the number.
      {"1ELSE 2e 3.e", {Tok::IntegerLit, Tok::KwElse, Tok::IntegerLit, Tok::Identifier, Tok::DecimalLit,
                        Tok::Identifier}},
      {"<<outer>> LOOP EXIT outer; END LOOP outer;",
       {Tok::LabelStart, Tok::Identifier, Tok::LabelEnd, Tok::KwLoop, Tok::KwExit, Tok::Identifier, Tok::Semicolon,
        Tok::KwEnd, Tok::KwLoop, Tok::Identifier, Tok::Semicolon}},
      {":r := :NEW.sal + :1 + :\"Mixed\"",
       {Tok::Bind, Tok::Assign, Tok::Bind, Tok::Period, Tok::Identifier, Tok::Plus, Tok::Bind, Tok::Plus, Tok::Bind}},
      {"v emp.ename%type; r emp%ROWTYPE; k%NotFound",
       {Tok::Identifier, Tok::Identifier, Tok::Period, Tok::Identifier, Tok::AttType, Tok::Semicolon, Tok::Identifier,
        Tok::Identifier, Tok::AttRowtype, Tok::Semicolon, Tok::Identifier, Tok::Attribute}},
      {"SELECT a FROM t@remote.link", {Tok::KwSelect, Tok::Identifier, Tok::KwFrom, Tok::Identifier, Tok::At,
                                      Tok::Identifier, Tok::Period, Tok::Identifier}},
      {"\"aB\" \"a\"\"b\" \"BEGIN\"", {Tok::QuotedName, Tok::QuotedName, Tok::QuotedName}},
      {"a -- to the end\nb /* one\n two */ k /*+ hint */ --+ line hint",
       {Tok::Identifier, Tok::LineComment, Tok::Identifier, Tok::BlockComment, Tok::Identifier, Tok::Hint,
        Tok::LineHint}},
      {"{ }", {Tok::LBrace, Tok::RBrace}},
      {"", {}},
  };
  // The helper also expects status 0, so a row fails if the scan breaks off after giving the right
  // tokens.
  for (const auto& c : cases) EXPECT_EQ(codes(c.text), c.expect) << c.text;
}

TEST(Lexer, TokenTextsAndQuoting) {
  // Holds both kinds of quotes, with the doubled form inside each and a quoted bind at the end.
  std::string_view text = "s := 'it''s' || '' ; \"a\"\"b\" :\"X y\"";
  Lexer lx(text);
  std::vector<std::string_view> parts;
  std::vector<bool> quoted;
  for (Token t = lx.next(); t.tok != Tok::None; t = lx.next()) {
    // The text of a token is the source as written: outer quotes, doubled quotes and the colon of
    // a bind are all still there. A caller that wants the plain name has to strip them.
    parts.push_back(lx.text(t));
    // Set for names in double quotes, including the one after a bind colon. A string in single
    // quotes does not set it.
    quoted.push_back(t.quoted);
  }
  EXPECT_EQ(parts, (std::vector<std::string_view>{"s", ":=", "'it''s'", "||", "''", ";", "\"a\"\"b\"", ":\"X y\""}));
  EXPECT_EQ(quoted, (std::vector<bool>{false, false, false, false, false, false, true, true}));
  // A quoted name made only of a doubled quote is one quote.
  auto q = tokens("\"\"\"\"");
  ASSERT_EQ(q.size(), 1u);
  // Opening quote, doubled quote, closing quote: the length counts source bytes, not the single
  // character that the name stands for.
  EXPECT_EQ(q[0].length, 4u);
}

TEST(Lexer, PositionsOverTheWholeText) {
  // Columns count characters; tab and CR are one column; LF ends a line.
  std::string_view text = "DECLARE\n\tx NUMBER; -- é\r\n  s VARCHAR2(9) := 'a\nb';\n  ç := 1;";
  auto ts = tokens(text);
  struct Where {
    std::string_view text;
    std::uint32_t line, column;
  } expect[] = {{"DECLARE", 1, 1}, {"x", 2, 2},     {"NUMBER", 2, 4}, {";", 2, 10}, {"-- é\r", 2, 12},
                {"s", 3, 3},       {"VARCHAR2", 3, 5}, {"(", 3, 13},   {"9", 3, 14}, {")", 3, 15},
                {":=", 3, 17},     {"'a\nb'", 3, 20}, {";", 4, 3},    {"ç", 5, 3},  {":=", 5, 5},
                {"1", 5, 8},       {";", 5, 9}};
  // Fatal, since the loop indexes both arrays with the same i.
  ASSERT_EQ(ts.size(), std::size(expect));
  for (std::size_t i = 0; i < ts.size(); ++i) {
    EXPECT_EQ(text.substr(ts[i].offset, ts[i].length), expect[i].text) << i;
    EXPECT_EQ(ts[i].line, expect[i].line) << expect[i].text;
    EXPECT_EQ(ts[i].column, expect[i].column) << expect[i].text;
  }
}

TEST(Lexer, ScanFromAnOffsetKeepsWholeTextPositions) {
  std::string_view text = "BEGIN\n  x := f(1);\nEND;";
  auto ts = tokens(text, {.from = 10});  // at ":="
  ASSERT_EQ(ts.size(), 8u);
  EXPECT_EQ(ts[0].tok, Tok::Assign);
  EXPECT_EQ(ts[0].offset, 10u);
  EXPECT_EQ(ts[0].line, 2u);
  EXPECT_EQ(ts[0].column, 5u);
  // Six tokens come before it: := f ( 1 ) and the semicolon.
  EXPECT_EQ(ts[6].tok, Tok::KwEnd);
  EXPECT_EQ(ts[6].line, 3u);
  // A start beyond the end gives no tokens instead of reading outside the text.
  EXPECT_TRUE(tokens(text, {.from = 999}).empty());
  // A copy of the scanner looks ahead without moving the original.
  Lexer lx(text);
  lx.next();
  // The copy takes over the current place, after BEGIN, and then moves on its own. The original
  // still delivers x next.
  Lexer ahead = lx;
  EXPECT_EQ(ahead.next().tok, Tok::Identifier);
  EXPECT_EQ(ahead.next().tok, Tok::Assign);
  EXPECT_EQ(lx.next().tok, Tok::Identifier);
}

TEST(Lexer, LayoutIsDeliveredOnRequest) {
  std::string_view text = "a  b\n-- c\n/* d */";
  // With default options comments are delivered and blanks and line ends are not.
  EXPECT_EQ(codes(text), (V{Tok::Identifier, Tok::Identifier, Tok::LineComment, Tok::BlockComment}));
  EXPECT_EQ(codes(text, {.comments = false}), (V{Tok::Identifier, Tok::Identifier}));
  // Asking for blanks brings line ends too, and comments stay on by default. The two spaces after
  // "a" arrive as one Blank token, while a line end is a token of its own.
  auto all = tokens(text, {.blanks = true});
  V seen;
  std::uint32_t covered = 0;
  for (const Token& t : all) {
    seen.push_back(t.tok);
    EXPECT_EQ(t.offset, covered);  // layout tokens tile the text
    covered = t.end();
  }
  EXPECT_EQ(covered, text.size());
  EXPECT_EQ(seen, (V{Tok::Identifier, Tok::Blank, Tok::Identifier, Tok::Newline, Tok::LineComment, Tok::Newline,
                     Tok::BlockComment}));
  EXPECT_EQ(all[3].line, 1u);
  EXPECT_EQ(all[4].line, 2u);
}

TEST(Lexer, CannotScan) {
  struct Case {
    // A std::string and not a C string, because one row holds a zero byte in the middle.
    std::string text;
    LexError reason;
    std::uint32_t offset, line, column;
  } cases[] = {
      {"x := 'abc", LexError::UnterminatedString, 5, 1, 6},
      {"a\n  'it''", LexError::UnterminatedString, 4, 2, 3},
      {"\"abc", LexError::UnterminatedName, 0, 1, 1},
      {"x \"ab\ncd\"", LexError::UnterminatedName, 2, 1, 3},
      {"x \"\" y", LexError::EmptyName, 2, 1, 3},
      {"BEGIN /* never closed", LexError::UnterminatedComment, 6, 1, 7},
      {"/*/", LexError::UnterminatedComment, 0, 1, 1},
      {"a ! b", LexError::BadCharacter, 2, 1, 3},
      {"a | b", LexError::BadCharacter, 2, 1, 3},
      {"a ~ b", LexError::BadCharacter, 2, 1, 3},
      {"a ^ b", LexError::BadCharacter, 2, 1, 3},
      {"a ? b", LexError::BadCharacter, 2, 1, 3},
      {"a [1]", LexError::BadCharacter, 2, 1, 3},
      {"é€", LexError::BadCharacter, 2, 1, 2},
      {std::string("a\0b", 3), LexError::BadCharacter, 1, 1, 2},
      {"a \x01", LexError::BadCharacter, 2, 1, 3},
      {"x := \xff;", LexError::MalformedText, 5, 1, 6},
      {"x \xc3", LexError::MalformedText, 2, 1, 3},
      {"x \xed\xa0\x80", LexError::MalformedText, 2, 1, 3},  // a surrogate
      {"x : y", LexError::BadHostVariable, 2, 1, 3},
      {"x :", LexError::BadHostVariable, 2, 1, 3},
      {":\"open", LexError::UnterminatedName, 0, 1, 1},
      {"c % found", LexError::BadAttribute, 2, 1, 3},
  };
  for (const auto& c : cases) {
    Lexer lx(c.text);
    // Good tokens before the failure are delivered first, so the scanner is drained before the
    // error is read.
    Token t;
    while ((t = lx.next()).tok != Tok::None) {
    }
    // Needed because Tok::None alone looks the same as a normal end.
    EXPECT_EQ(lx.status(), kCannotScan) << c.text;
    EXPECT_EQ(lx.error().reason, c.reason) << c.text << ": " << lexErrorText(lx.error().reason);
    EXPECT_EQ(lx.error().offset, c.offset) << c.text;
    EXPECT_EQ(lx.error().line, c.line) << c.text;
    EXPECT_EQ(lx.error().column, c.column) << c.text;
    EXPECT_EQ(lx.next().tok, Tok::None);  // stays failed
  }
}

// The scanner never looks past the end of the view it was given, even when
// the bytes after it would complete a token.
TEST(Lexer, StopsAtTheEndOfTheView) {
  // Cut at various lengths below. At 19 the view ends after "<", so the "=" still in the buffer
  // must not turn it into "<=". At 22 it ends after "1" and gives an integer, at 23 after "1." and
  // gives a decimal. At 16 a colon is last, which is a bind without a name even though "=" follows
  // in memory.
  std::string buffer = "'ab' \"cd\" /**/ := <= 1.5 :x";
  struct Case {
    std::size_t len;
    LexError reason;
    Tok last;
  } cases[] = {
      {3, LexError::UnterminatedString, Tok::None}, {8, LexError::UnterminatedName, Tok::StringLit},
      {12, LexError::UnterminatedComment, Tok::QuotedName}, {13, LexError::UnterminatedComment, Tok::QuotedName},
      {16, LexError::BadHostVariable, Tok::BlockComment},   {19, LexError::None, Tok::Lt},
      {22, LexError::None, Tok::IntegerLit},                {23, LexError::None, Tok::DecimalLit},
      {24, LexError::None, Tok::DecimalLit},
      {26, LexError::BadHostVariable, Tok::DecimalLit},
  };
  for (const auto& c : cases) {
    std::string_view view(buffer.data(), c.len);
    Lexer lx(view);
    // Stays None if the very first construct fails, as with length 3, which cuts the string before
    // its closing quote.
    Tok last = Tok::None;
    for (Token t = lx.next(); t.tok != Tok::None; t = lx.next()) {
      last = t.tok;
      EXPECT_LE(t.end(), c.len);
    }
    EXPECT_EQ(lx.error().reason, c.reason) << view;
    EXPECT_EQ(last, c.last) << view;
  }
}

TEST(Lexer, OpenConstructsCarryToTheNextPiece) {
  // With openEnd an unclosed comment is no failure: it comes back as a token marked open, the
  // status stays 0, and carry() names what was open.
  ScanOptions first{.openEnd = true};
  Lexer a("BEGIN /* open", first);
  EXPECT_EQ(a.next().tok, Tok::KwBegin);
  Token c = a.next();
  EXPECT_EQ(c.tok, Tok::BlockComment);
  EXPECT_TRUE(c.open);
  EXPECT_EQ(a.next().tok, Tok::None);
  EXPECT_EQ(a.status(), 0);
  ASSERT_EQ(a.carry(), ScanCarry::BlockComment);

  EXPECT_EQ(codes("still */ NULL; s := 'x", {.carry = a.carry(), .openEnd = true}),
            (V{Tok::BlockComment, Tok::KwNull, Tok::Semicolon, Tok::Identifier, Tok::Assign, Tok::StringLit}));
  // Starting inside a string, the doubled quote is content and the single one after z closes it.
  // The token text has no opening quote, since that lay in the earlier piece.
  Lexer b("y'' z'; END;", {.carry = ScanCarry::String});
  Token s = b.next();
  EXPECT_EQ(b.text(s), "y'' z'");
  EXPECT_EQ(b.next().tok, Tok::Semicolon);
  // The string was closed in this piece, so nothing is left to hand on.
  EXPECT_EQ(b.carry(), ScanCarry::None);
  // A piece that ends inside a hint carries the hint.
  Lexer h("/*+ index(t)", {.openEnd = true});
  EXPECT_EQ(h.next().tok, Tok::Hint);
  EXPECT_EQ(h.carry(), ScanCarry::Hint);
}

TEST(Lexer, JavaMode) {
  std::string_view text =
      "CREATE JAVA SOURCE NAMED \"Hi\" AS public class Hi {\n"
      "  // } not a brace\n"
      "  String s = \"}\\\"{\"; char ch = '{'; int[] a = {1, 0x1F}; /* } */\n"
      "  boolean b = x != y && !z;\n"
      "}";
  // In this dialect "//" starts a comment, double quotes hold strings with backslash escapes, and
  // brackets and "&&" are accepted.
  ScanOptions java{.dialect = ScanDialect::Java, .comments = false};
  Lexer lx(text, java);
  int braces = 0, depth = 0, maxDepth = 0;
  V words;
  for (Token t = lx.next(); t.tok != Tok::None; t = lx.next()) {
    // Two opening braces count: the class body and, inside it, the array initialiser, hence a
    // depth of 2. Those within the string, the character literal and the comments must not show
    // up, or the end of the class would be found in the wrong place.
    if (t.tok == Tok::LBrace) ++braces, maxDepth = std::max(maxDepth, ++depth);
    if (t.tok == Tok::RBrace) --depth;
    // Seven words are expected and the last is class, so Java's own int, char and boolean must not
    // come back as keywords.
    if (isWord(t.tok)) words.push_back(t.tok);
  }
  EXPECT_EQ(lx.status(), 0) << lexErrorText(lx.error().reason) << " at " << lx.error().offset;
  EXPECT_EQ(braces, 2);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(maxDepth, 2);
  EXPECT_EQ(words, (V{Tok::KwCreate, Tok::KwJava, Tok::KwSource, Tok::KwNamed, Tok::KwAs, Tok::KwPublic,
                      Tok::KwClass}));
  // A Java string may not run over a line end, unlike the single-quoted string in the positions
  // test. The closing quote on the next line does not help.
  Lexer bad("String s = \"open\n\";", java);
  while (bad.next().tok != Tok::None) {
  }
  EXPECT_EQ(bad.error().reason, LexError::UnterminatedString);
  EXPECT_EQ(codes("a\n// c\nb", {.dialect = ScanDialect::Java}), (V{Tok::Identifier, Tok::LineComment, Tok::Identifier}));
}
