/*
 * Checks text helpers that write into a limited room, along with white-space handling, replacement
 * by character position, a comparison of two line lists and a test for bare SQL identifiers.
 * Printing into a string goes through one helper that holds the return code against the recorded
 * errors, while the buffer form is called directly. The list comparison is held against fixed
 * results, then against a slow recursive model on random lists, and finally run on long lists.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "common/env.h"
#include "foundation/qzxst.h"

namespace {
constexpr common::MsgCode xst(unsigned n) { return common::msgcode("qzxst", n); }

struct Printed {
  common::MsgCode rc;
  std::string text;
};

Printed print(std::string_view format, std::vector<std::string_view> texts,
              std::vector<std::int32_t> ints, std::size_t size = 64) {
  common::Env env;
  std::string out;
  common::MsgCode rc = qz::qzxstprintf(env, out, size, format, texts, ints);
  // The return code and the error record must tell the same story: on success both are 0, on
  // failure the last error is the code returned.
  EXPECT_EQ(rc, env.errors().last());
  EXPECT_EQ(env.errors().count(), rc ? 1 : 0);  // one error, never one per attempt
  if (rc) {
    EXPECT_TRUE(env.errors().entry(-1)->args.empty());
  }
  return {rc, out};
}
}  // namespace

// Texts and integers are counted separately, so "%s %d %s %d" takes A, 7, B, -3. In "%[2]d%d%[1]d"
// the index picks -3, the plain directive still takes the first integer, 7, and the last index
// picks 7 again, giving "-377". The codes tell failures apart: 1 for an index without its closing
// bracket, 2 for one that is empty, zero or not a number, 3 for an argument that is not there, 5
// for an unknown or absent directive letter.
TEST(Qzxstprintf, Directives) {
  struct Case {
    const char* format;
    common::MsgCode rc;
    const char* text;
  };
  // Texts A, B; integers 7, -3.
  const Case cases[] = {
      {"%s %d %s %d", 0, "A 7 B -3"},
      {"%[2]s %s", 0, "B A"},  // indexed directives leave the running count alone
      {"%s %[1]s %s", 0, "A A B"},
      {"%[2]d%d%[1]d", 0, "-377"},
      {"100%% %[5]%", 0, "100% %"},  // an index before %% is ignored
      {"%s%s", 0, "AB"},
      {"no directives", 0, "no directives"},
      {"%s%s%s", xst(3), "AB"},  // the text before the failure stays, terminated
      {"x%[3]s", xst(3), "x"},
      {"%d%d%d", xst(3), "7-3"},
      {"%[0]s", xst(2), ""},
      {"%[]s", xst(2), ""},
      {"%[x]s", xst(2), ""},
      {"%[1s", xst(1), ""},
      {"ab%[12", xst(1), "ab"},
      {"%x", xst(5), ""},
      {"tail %", xst(5), "tail "},
      {"%[1]", xst(5), ""},
      {"%\xC3\xA9", xst(5), ""},
      {"\xC3\xA9t\xC3\xA9 %s", 0, "\xC3\xA9t\xC3\xA9 A"},
  };
  for (const auto& c : cases) {
    auto p = print(c.format, {"A", "B"}, {7, -3});
    EXPECT_EQ(p.rc, c.rc) << c.format;
    EXPECT_EQ(p.text, c.text) << c.format;
  }
}

TEST(Qzxstprintf, RoomLiteralTextGetsOneByteLessThanArguments) {
  struct Case {
    const char* format;
    const char* arg;
    std::size_t size;
    common::MsgCode rc;
    const char* text;
  };
  // With a size of 4, an argument may fill 3 bytes, leaving one for the terminator, but literal
  // text may fill only 2, so "abc" is cut to "ab" as a literal and fits as an argument. The same
  // rule applies to "%%", which counts as literal text: size 3 has room for one percent sign. A
  // number is written whole or not at all, so 12345 leaves nothing behind.
  const Case cases[] = {
      {"abc", "", 4, xst(4), "ab"},
      {"ab", "", 4, 0, "ab"},
      {"%s", "abc", 4, 0, "abc"},
      {"%s", "abcd", 4, xst(4), "abc"},
      {"a%s", "bcd", 4, xst(4), "abc"},
      {"%s!", "abc", 4, xst(4), "abc"},
      {"%d", "", 4, xst(4), ""},  // -3 fits, 12345 does not (see below)
      {"%s", "\xC3\xA9\xC3\xA9", 4, xst(4), "\xC3\xA9"},  // never half a character
      {"%%%%", "", 3, xst(4), "%"},
      {"", "", 1, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> ints{12345};
    auto p = print(c.format, {c.arg}, ints, c.size);
    EXPECT_EQ(p.rc, c.rc) << c.format << " " << c.arg;
    EXPECT_EQ(p.text, c.text) << c.format << " " << c.arg;
  }
  EXPECT_EQ(print("%d", {}, {-3}, 4).text, "-3");

  // Rooms beyond a few hundred bytes: texts longer than a short message
  // come out whole, and a cut or a failure lands where it would in any room.
  const std::string longArg(600, 'a');
  const std::string longLiteral(300, 'x');
  struct Large {
    std::string format;
    std::size_t size;
    common::MsgCode rc;
    std::string text;
  };
  // The limits are the same as in small rooms. In 301 bytes "<" and 299 characters of the argument
  // make 300, plus the terminator; a literal of 300 needs a size of 302 and is cut to 298 when the
  // size is 300.
  const Large large[] = {
      {"%s!", 1024, 0, longArg + "!"},
      {"%s%s%s", 1024, xst(3), longArg + "B"},
      {"<%s>", 301, xst(4), "<" + longArg.substr(0, 299)},
      {longLiteral, 300, xst(4), longLiteral.substr(0, 298)},
      {longLiteral, 302, 0, longLiteral},
      {"%d" + longLiteral, 1024, 0, "12345" + longLiteral},
  };
  for (const auto& c : large) {
    auto p = print(c.format, {longArg, "B"}, {12345}, c.size);
    EXPECT_EQ(p.rc, c.rc) << c.format.substr(0, 8) << " in " << c.size;
    EXPECT_EQ(p.text, c.text) << c.format.substr(0, 8) << " in " << c.size;
  }

  // The buffer form always holds a terminated text within its size.
  common::Env env;
  std::array<char, 4> buf;
  // The filler leaves no zero byte in the buffer, so reading it as a C string below depends on the
  // terminator the call writes.
  buf.fill('#');
  std::array<std::string_view, 1> args{"abcdef"};
  EXPECT_EQ(qz::qzxstprintf(env, buf, "%s", args, {}), xst(4));
  EXPECT_EQ(std::string(buf.data()), "abc");
  // An empty span cannot hold even the terminator, so the call reports lack of room.
  EXPECT_EQ(qz::qzxstprintf(env, std::span<char>(), "x", {}, {}), xst(4));
}

TEST(Qzxstsb4, DecimalTextAndRoom) {
  common::Env env;
  std::string out;
  // The longest value has 11 characters, so 12 bytes are just enough with the terminator.
  EXPECT_EQ(qz::qzxstsb4(env, out, 12, INT32_MIN), 0u);
  EXPECT_EQ(out, "-2147483648");
  EXPECT_EQ(qz::qzxstsb4(env, out, 12, 0), 0u);
  EXPECT_EQ(out, "0");
  // "10" needs 3 bytes. On failure the output is emptied and does not keep the "0" of the call
  // before.
  EXPECT_EQ(qz::qzxstsb4(env, out, 2, 10), xst(4));
  EXPECT_EQ(out, "");
  EXPECT_EQ(qz::qzxstsb4(env, out, 3, 10), 0u);
  EXPECT_EQ(out, "10");
}

TEST(Qzxstappend, KeepsTwoBytesForTheCaller) {
  common::Env env;
  std::array<char, 8> buf{};
  qz::qzxstcursor cur{buf};
  EXPECT_EQ(qz::qzxstappend(env, cur, "abc"), 0u);
  EXPECT_EQ(qz::qzxstappend(env, cur, "def"), 0u);
  EXPECT_EQ(cur.text(), "abcdef");
  EXPECT_EQ(qz::qzxstappend(env, cur, "g"), xst(4));  // room is 8 - 6 - 2 = 0
  EXPECT_EQ(cur.text(), "abcdef");
  // A new cursor starts again at the front of the same buffer. Its room is 8 - 2 = 6 bytes: "abcd"
  // and one two-byte character fill it, and the second such character is left out whole.
  qz::qzxstcursor cur2{buf};
  EXPECT_EQ(qz::qzxstappend(env, cur2, "abcd\xC3\xA9\xC3\xA9"), xst(4));
  EXPECT_EQ(cur2.text(), "abcd\xC3\xA9");
}

TEST(QzxstWhiteSpace, FindAndStrip) {
  common::Env env;
  EXPECT_EQ(qz::qzxstfindspace(env, "abc"), 0);
  EXPECT_EQ(qz::qzxstfindspace(env, ""), 0);
  EXPECT_EQ(qz::qzxstfindspace(env, "a\tb"), 1);
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  EXPECT_EQ(qz::qzxstfindspace(env, "a\xE2\x80\x83" "b"), 1);  // em space
  std::string out;
  // White space goes from the middle of the text as well as from its ends.
  qz::qzxststrpblnks(env, " a b\t\n\xC3\xA9 c \xE2\x80\x83", out);
  EXPECT_EQ(out, "ab\xC3\xA9" "c");
}

TEST(Qzxstreplace, ReplacesInsertsAndCountsCharacters) {
  common::Env env;
  std::string out;
  // The range starts at 0 and excludes its end: 2 to 5 removes "234". Equal positions remove
  // nothing and so insert, and an end beyond the text, as in the last case, stops at the text's
  // end.
  ASSERT_EQ(qz::qzxstreplace(env, out, "0123456789", 2, 5, "x"), 0u);
  EXPECT_EQ(out, "01x56789");
  qz::qzxstreplace(env, out, "abc", 1, 1, "XY");
  EXPECT_EQ(out, "aXYbc");
  // Positions are characters: the two-byte e-acute counts once.
  qz::qzxstreplace(env, out, "\xC3\xA9t\xC3\xA9", 1, 2, "-");
  EXPECT_EQ(out, "\xC3\xA9-\xC3\xA9");
  qz::qzxstreplace(env, out, "ab", 1, 9, "");
  EXPECT_EQ(out, "a");
}

namespace {
using Lines = std::vector<std::string>;

// The comparison as first stated: a three-way recursive look-ahead. Only for
// checking the fast form on small lists.
int slowKind(const Lines& a, const Lines& b, std::size_t i, std::size_t j) {
  while (i < a.size() && j < b.size() && a[i] == b[j]) ++i, ++j;
  // Kinds are 0 for equal, 1 for a line only in a, 2 for a changed line, 3 for a line only in b,
  // and 4 when one list has run out and the other has just one line in all.
  if (i == a.size() && j == b.size()) return 0;
  if (i == a.size()) return b.size() == 1 ? 4 : 3;
  if (j == b.size()) return a.size() == 1 ? 4 : 1;
  // Each look-ahead asks whether the whole remainder is equal after one skip, and the order
  // decides ties: changed, then removed, then added. For x,y,z against x,q,z the loop stops at
  // index 1, the rest from index 2 is equal, and the answer is 2.
  if (slowKind(a, b, i + 1, j + 1) == 0) return 2;
  if (slowKind(a, b, i + 1, j) == 0) return 1;
  int k = slowKind(a, b, i, j + 1);
  // If no single skip makes the rest equal, the kind found after skipping one line of b is passed
  // up, so lists that differ never give 0.
  return k == 0 ? 3 : k;
}

struct Diff {
  int kind;
  std::size_t ia, ib;
};
Diff diff(const Lines& a, const Lines& b, std::size_t i = 0, std::size_t j = 0) {
  common::Env env;
  // Starting values that no case expects make an output left unwritten show up as a failure.
  Diff d{-1, 99, 99};
  EXPECT_EQ(qz::qzxstldiff1(env, a, b, i, j, d.kind, d.ia, d.ib), 0u);
  return d;
}
}  // namespace

TEST(Qzxstldiff1, KindsAndIndices) {
  EXPECT_EQ(diff({"x", "y"}, {"x", "y"}).kind, 0);
  Diff d = diff({"x", "y", "z"}, {"x", "q", "z"});
  EXPECT_EQ(d.kind, 2);
  EXPECT_EQ(d.ia, 1u);
  EXPECT_EQ(d.ib, 1u);
  d = diff({"x", "y", "z"}, {"x", "z"});
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.ia, 1u);
  d = diff({"x", "z"}, {"x", "y", "z"});
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.ib, 1u);
  EXPECT_EQ(diff({}, {"x"}).kind, 4);
  EXPECT_EQ(diff({"x"}, {}).kind, 4);
  d = diff({"a", "b"}, {"a", "b", "c"});  // A ends first: added at B's last line
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.ib, 2u);
  d = diff({"a", "b", "c"}, {"a", "b"});  // B ends first: removed at A's last line
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.ia, 2u);
  EXPECT_EQ(d.ib, 2u);
  // Starting at index 2 passes over the differing middle lines, so only the equal "z" is compared.
  EXPECT_EQ(diff({"x", "y", "z"}, {"x", "q", "z"}, 2, 2).kind, 0);  // start indices
  EXPECT_NE(diff({"a", "b", "c"}, {"p", "q", "r"}).kind, 0);
}

TEST(Qzxstldiff1, AgreesWithTheRecursiveLookAhead) {
  std::mt19937 rng(42);
  for (int round = 0; round < 3000; ++round) {
    // Up to six lines drawn from three letters make equal lines and near matches frequent, and the
    // fixed seed repeats the same lists on each run. Start indices may equal the list size, which
    // covers an empty remainder.
    Lines a(rng() % 7), b(rng() % 7);
    for (auto& l : a) l = std::string(1, static_cast<char>('a' + rng() % 3));
    for (auto& l : b) l = std::string(1, static_cast<char>('a' + rng() % 3));
    std::size_t i = rng() % (a.size() + 1), j = rng() % (b.size() + 1);
    ASSERT_EQ(diff(a, b, i, j).kind, slowKind(a, b, i, j)) << round;
  }
}

TEST(Qzxstldiff1, LongLists) {
  // Lists that differ everywhere, where a plain recursive look-ahead would
  // take exponential time.
  Lines a(4000), b(4000);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = "a" + std::to_string(k), b[k] = "b" + std::to_string(k);
  EXPECT_NE(diff(a, b).kind, 0);
  b = a;
  b[2500] = "changed";
  Diff d = diff(a, b);
  EXPECT_EQ(d.kind, 2);
  EXPECT_EQ(d.ia, 2500u);
}

TEST(Qzxstissql, OnlyOneUpperCaseOrdinaryIdentifierIsBare) {
  common::Env env;
  struct Case { const char* text; bool bare; };
  // Digits, "_", "$" and "#" are accepted after the first letter, and upper case goes beyond
  // ASCII. Spaces, quotes, dots, a leading digit or a reserved word such as BEGIN make the text
  // not bare.
  const Case cases[] = {
      {"EMP", true},        {"EMP_1$#", true},   {"Emp", false},     {"\"EMP\"", false},
      {"EMP DEPT", false},  {"", false},         {" EMP", false},    {"EMP--x", false},
      {"BEGIN", false},     {"1EMP", false},     {"EMP.X", false},   {"'EMP'", false},
      {"\xC3\x89T\xC3\x89", true}, {"\xC3\xA9t\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qz::qzxstissql(env, c.text), c.bare) << c.text;
  EXPECT_FALSE(qz::qzxstissql(env, static_cast<const char*>(nullptr)));
}
