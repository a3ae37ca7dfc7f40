// Invariants that must hold for any input: tokens tile the text, positions
// agree with a plain recount, failures point at the end of what was scanned,
// and nothing beyond the text is read (exact-size buffers, checked under the
// address sanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/lexer.h"

using namespace common;

namespace {

struct Pos {
  std::uint32_t line, column;
};

// Recounts from the first byte for the offset asked for, sharing no state with the scanner. A byte
// of the form 10xxxxxx continues a character and adds no column, so "é" (two bytes) moves the
// column by one. CR, tab and a stray 0xFF each count as one column.
Pos recount(std::string_view text, std::size_t offset) {
  Pos p{1, 1};
  for (std::size_t i = 0; i < offset; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

// Scans a copy of the text held in a buffer of exactly its size.
void checkText(const std::string& source, ScanOptions base) {
  // Empty text still gets a one-byte buffer, but the view over it has length 0, so reading that
  // byte would be reading past the view.
  std::unique_ptr<char[]> exact(new char[source.size() ? source.size() : 1]);
  std::copy(source.begin(), source.end(), exact.get());
  std::string_view text(exact.get(), source.size());

  // Blanks and comments must be delivered here, or the tokens would leave gaps and the tiling
  // check below could not hold.
  ScanOptions all = base;
  all.blanks = true;
  all.comments = true;
  Lexer lx(text, all);
  std::vector<Token> every;
  std::uint32_t covered = 0;
  for (Token t = lx.next(); t.tok != Tok::None; t = lx.next()) {
    ASSERT_EQ(t.offset, covered) << source;
    ASSERT_GT(t.length, 0u) << source;
    ASSERT_LE(t.end(), text.size()) << source;
    Pos p = recount(text, t.offset);
    ASSERT_EQ(t.line, p.line) << source << " @" << t.offset;
    ASSERT_EQ(t.column, p.column) << source << " @" << t.offset;
    // A token may be open only if it reaches the end of the text and the scanner has something to
    // carry on.
    ASSERT_EQ(t.open, t.end() == text.size() && lx.carry() != ScanCarry::None) << source;
    covered = t.end();
    every.push_back(t);
  }
  // Success means the tokens reach the last byte. On failure the error sits where the last good
  // token ended, before the end of the text, because even an unclosed construct has its first byte
  // there.
  if (lx.status() == 0) {
    ASSERT_EQ(covered, text.size()) << source;
  } else {
    ASSERT_EQ(lx.error().offset, covered) << source;
    ASSERT_LT(lx.error().offset, text.size()) << source;
    Pos p = recount(text, covered);
    ASSERT_EQ(lx.error().line, p.line) << source;
    ASSERT_EQ(lx.error().column, p.column) << source;
  }

  // Without layout the same tokens come, less white space and line ends.
  Lexer quiet(text, base);
  std::size_t i = 0;
  for (Token t = quiet.next(); t.tok != Tok::None; t = quiet.next()) {
    // Moves past the tokens the second scan leaves out, so that both scans stand on the same token
    // before they are compared.
    while (i < every.size() && (every[i].tok == Tok::Blank || every[i].tok == Tok::Newline ||
                                (!base.comments && isComment(every[i].tok))))
      ++i;
    ASSERT_LT(i, every.size()) << source;
    ASSERT_EQ(t.tok, every[i].tok) << source;
    ASSERT_EQ(t.offset, every[i].offset) << source;
    ++i;
  }
  ASSERT_EQ(quiet.status(), lx.status()) << source;
}

}  // namespace

TEST(LexerProperties, RandomTextsHoldTheInvariants) {
  const std::vector<std::string> pieces = {
      "'", "''", "\"", "\"\"", "/*", "*/", "/*+", "--", "--+", "\n", "\r\n", "\t", " ", ":", ":=", ":x", ":1",
      "a", "Begin", "END", "1", "2.", ".5", "e", "E-", "..", ".", "%", "%type", "<<", ">>", "<", ">", "=", "|",
      "||", "!", "!=", "~", "^", "*", "**", "(", ")", ";", ",", "@", "{", "}", "[", "é", "€", "\xff", "\xc3",
      "\\", "//", "#", "$", "_", "\x01",
  };
  // The fixed seed lets a failing text come up again on the next run.
  std::mt19937 rng(20261214);
  // Zero pieces is a possible draw and gives the empty text.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), len(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t n = len(rng); n > 0; --n) text += pieces[pick(rng)];
    checkText(text, {});
    checkText(text, {.comments = false});
    checkText(text, {.openEnd = true});
    checkText(text, {.carry = ScanCarry::String, .openEnd = true});
    checkText(text, {.dialect = ScanDialect::Java});
    // An ASSERT in checkText leaves that helper alone, so the test has to stop itself.
    if (HasFatalFailure()) return;
  }
}

TEST(LexerProperties, EveryPrefixOfAUnit) {
  const std::string unit =
      "CREATE OR REPLACE PACKAGE BODY \"Pkg\"\"1\" IS\n"
      "  /* state */ g NUMBER(5,2) := .5E-1; -- total\n"
      "  PROCEDURE p(a IN OUT NUMBER, b emp.ename%TYPE DEFAULT 'x''y') IS\n"
      "  BEGIN <<l>> FOR i IN 1..3 LOOP :h := a ** 2 || 'é'; END LOOP l;\n"
      "    SELECT /*+ full(t) */ c INTO a FROM t@db WHERE c <> 1 AND d != 2;\n"
      "  END;\n"
      "END;";
  // Runs from the empty text to the whole unit, so cuts fall inside strings, comments, hints and
  // numbers, and between the two bytes of "é".
  for (std::size_t n = 0; n <= unit.size(); ++n) {
    checkText(unit.substr(0, n), {});
    checkText(unit.substr(0, n), {.dialect = ScanDialect::Java});
    if (HasFatalFailure()) return;
  }
}
