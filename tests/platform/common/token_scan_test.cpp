#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/token_scan.h"

using namespace common;

namespace {

// Answers a fixed list of verdicts, one per token, and records what it saw.
struct Script {
  std::vector<int> verdicts;
  std::vector<Tok> seen;
  TokenCallback callback() {
    return [this](std::uint32_t& state, const Token& t) {
      seen.push_back(t.tok);
      ++state;
      int v = seen.size() <= verdicts.size() ? verdicts[seen.size() - 1] : 1;
      return static_cast<Verdict>(v);
    };
  }
};

// The unit-kind walk over the first tokens of a unit text, driven by the
// state word: the way text analysers use the scan.
std::uint32_t unitKind(std::string_view text) {
  auto cb = [](std::uint32_t& state, const Token& t) {
    if (isLayout(t.tok)) return Verdict::Skip;
    switch (state) {
      case 0:
        switch (t.tok) {
          case Tok::KwFunction: case Tok::KwProcedure: case Tok::KwPackage: case Tok::KwType:
          case Tok::KwBegin: case Tok::KwDeclare:
            state = 1;
            return Verdict::KeepGo;
          case Tok::KwClass: return Verdict::KeepStop;
          case Tok::KwAnd: case Tok::KwCreate: case Tok::KwOr: case Tok::KwPublic: case Tok::KwAbstract:
          case Tok::KwFinal: case Tok::KwCompile: case Tok::KwNoforce: case Tok::KwResolve:
          case Tok::KwReplace: case Tok::KwForce:
            return Verdict::Skip;
          case Tok::KwJava:
            state = 4;
            return Verdict::Skip;
          default: return Verdict::Stop;
        }
      case 1:
        if (t.tok == Tok::KwBody) return Verdict::KeepStop;
        state = 2;
        return Verdict::Skip;
      case 2:
        if (t.tok == Tok::LParen) state = 3;
        if (t.tok == Tok::Semicolon || t.tok == Tok::KwIs) return Verdict::KeepStop;
        return Verdict::Skip;
      case 3:
        if (t.tok == Tok::RParen) state = 2;
        return Verdict::Skip;
      default:
        return t.tok == Tok::KwSource ? Verdict::KeepStop : Verdict::Stop;
    }
  };
  TokenScan scan(text, cb);
  if (scan.status() == kCannotScan || scan.count() == 0) return 1;
  Tok f = scan.code(0), s = scan.code(1);
  switch (f) {
    case Tok::KwBegin: case Tok::KwDeclare: return 2;
    case Tok::KwPackage: return s == Tok::KwBody ? 8 : 4;
    case Tok::KwProcedure: return s == Tok::Semicolon ? 0x40 : 0x80;
    case Tok::KwFunction: return s == Tok::Semicolon ? 0x10 : 0x20;
    case Tok::KwType: return s == Tok::KwBody ? 0x800 : 0x400;
    case Tok::KwSource: return 0x2000;
    case Tok::KwClass: return 0x1000;
    default: return 1;
  }
}

}  // namespace

TEST(TokenScan, VerdictsKeepStopAndPassOver) {
  struct Case {
    std::vector<int> verdicts;
    std::vector<Tok> kept;
    std::size_t seen;
  } cases[] = {
      {{1, 1, 1, 1}, {Tok::Identifier, Tok::KwIs, Tok::IntegerLit, Tok::Semicolon}, 4},
      {{3, 1, 0}, {Tok::KwIs, Tok::IntegerLit}, 3},
      {{3, 2}, {}, 2},
      {{1, 2}, {Tok::Identifier}, 2},
      {{0}, {Tok::Identifier}, 1},
      {{3, 3, 3, 3}, {}, 4},
      {{1, 7}, {Tok::Identifier}, 2},  // an unknown verdict stops
  };
  for (const auto& c : cases) {
    Script s{c.verdicts, {}};
    TokenScan scan("x IS 1;", s.callback());
    std::vector<Tok> kept(scan.count());
    for (int i = 0; i < scan.count(); ++i) kept[i] = scan.code(i);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(s.seen.size(), c.seen);
    EXPECT_EQ(scan.state(), c.seen);  // the state word the callback counted up
    EXPECT_EQ(scan.status(), 0);
  }
}

TEST(TokenScan, UnitKindsFromTheFirstTokens) {
  struct Case {
    std::string_view text;
    std::uint32_t kind;
  } cases[] = {
      {"PROCEDURE p(a NUMBER);", 0x40},
      {"procedure p (a in number) is begin null; end;", 0x80},
      {"FUNCTION f RETURN NUMBER;", 0x10},
      {"function f(x varchar2) return number is begin return 1; end;", 0x20},
      {"PACKAGE k IS x NUMBER; END;", 0x4},
      {"package body k is end;", 0x8},
      {"TYPE point AS OBJECT (x NUMBER, y NUMBER);", 0x400},
      {"TYPE BODY point AS END;", 0x800},
      {"-- heading\nCREATE OR REPLACE /* c */ PROCEDURE p IS BEGIN NULL; END;", 0x80},
      {"/* x */ BEGIN NULL; END;", 0x2},
      {"DECLARE x NUMBER; BEGIN NULL; END;", 0x2},
      {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED x AS class A {}", 0x2000},
      {"public final class A { }", 0x1000},
      {"SELECT 1 FROM dual;", 0x1},
      {"-- only a comment", 0x1},
      {"", 0x1},
      {"PROCEDURE p IS s VARCHAR2(5) := 'open", 0x80},  // kept tokens end before the bad text
      {"PROCEDURE p('open", 0x1},                        // the scan fails before it decides
  };
  for (const auto& c : cases) EXPECT_EQ(unitKind(c.text), c.kind) << c.text;
}

TEST(TokenScan, TokenInfoAndRanges) {
  std::string_view text = "PROCEDURE p (a IN NUMBER := f(1, 2)) IS BEGIN NULL; END;";
  // Keep the heading: from the unit word to the word that opens the body.
  TokenScan spec(text, [](std::uint32_t&, const Token& t) {
    return t.tok == Tok::KwIs ? Verdict::Stop : Verdict::KeepGo;
  });
  ASSERT_EQ(spec.count(), 14);
  EXPECT_EQ(spec.text(0, spec.count() - 1), "PROCEDURE p (a IN NUMBER := f(1, 2))");
  EXPECT_EQ(spec.tokenText(1), "p");
  const Token* a = spec.info(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->offset, 13u);
  EXPECT_EQ(a->length, 1u);
  EXPECT_EQ(a->column, 14u);
  EXPECT_EQ(spec.code(14), Tok::None);
  EXPECT_EQ(spec.code(-1), Tok::None);
  EXPECT_EQ(spec.info(99), nullptr);
  EXPECT_EQ(spec.tokenText(99), "");
  EXPECT_EQ(spec.text(3, 2), "");
  EXPECT_EQ(spec.text(0, 99), "");

  // Everything kept without a callback; the text before the first ";".
  TokenScan all("CREATE TABLE t (a NUMBER) /* c */ ; GRANT x;");
  int semi = all.find(Tok::Semicolon);
  ASSERT_EQ(semi, 8);
  EXPECT_EQ(all.code(7), Tok::BlockComment);  // comments are delivered
  EXPECT_EQ(all.textBefore(0, semi), "CREATE TABLE t (a NUMBER) /* c */ ");
  EXPECT_EQ(all.find(Tok::Semicolon, semi + 1), 11);
  EXPECT_EQ(all.find(Tok::KwBegin), -1);
}

TEST(TokenScan, FailureAndStoppedScans) {
  TokenScan failed("BEGIN x := 'open");
  EXPECT_EQ(failed.status(), kCannotScan);
  EXPECT_EQ(failed.error().reason, LexError::UnterminatedString);
  EXPECT_EQ(failed.error().offset, 11u);
  EXPECT_EQ(failed.count(), 3);  // what came before stays readable
  // A scan stopped before the bad text is no failure.
  TokenScan stopped("BEGIN x := 'open", [](std::uint32_t&, const Token&) { return Verdict::KeepStop; });
  EXPECT_EQ(stopped.status(), 0);
  EXPECT_EQ(stopped.count(), 1);
}

// One ordinary identifier token and nothing else: a name that needs no quotes.
TEST(TokenScan, SingleIdentifierTest) {
  auto plain = [](std::string_view text) {
    TokenScan s(text, [](std::uint32_t&, const Token&) { return Verdict::KeepStop; });
    TokenScan all(text);
    return s.status() == 0 && all.status() == 0 && all.count() == 1 && all.code(0) == Tok::Identifier;
  };
  EXPECT_TRUE(plain("EMP_1"));
  EXPECT_TRUE(plain("Emp"));  // the case test is the caller's
  EXPECT_FALSE(plain("\"EMP\""));
  EXPECT_FALSE(plain("EMP DEPT"));
  EXPECT_FALSE(plain("BEGIN"));
  EXPECT_FALSE(plain(""));
  EXPECT_FALSE(plain("A-B"));
}

TEST(TokenScan, IncrementalPiecesCarryState) {
  // A statement typed line by line: each line is scanned alone, starting in
  // the state the previous line ended in.
  std::vector<std::string_view> lines = {"BEGIN /* a", "comment */ x := 'two", "lines'; END;"};
  ScanCarry carry = ScanCarry::None;
  std::vector<Tok> all;
  for (std::string_view line : lines) {
    TokenScan s(line, {}, {.carry = carry, .openEnd = true});
    ASSERT_EQ(s.status(), 0) << line;
    for (const Token& t : s.tokens()) all.push_back(t.tok);
    carry = s.carry();
  }
  EXPECT_EQ(carry, ScanCarry::None);
  EXPECT_EQ(all, (std::vector<Tok>{Tok::KwBegin, Tok::BlockComment, Tok::BlockComment, Tok::Identifier,
                                   Tok::Assign, Tok::StringLit, Tok::StringLit, Tok::Semicolon, Tok::KwEnd,
                                   Tok::Semicolon}));
}
