/*
 * Checks how a session creates, numbers, finds and fills its host variables, then how messages are
 * located in source text, wrapped and printed, and how an attribute record remembers which fields
 * were set. The host variable tests create through var, which hands back the number that later
 * lookups take. Tests that need a session use the fixture's cx and read the last pushed code with
 * top(); the others make their own Env. Printed output is caught by callbacks, so the expected
 * texts include line breaks and indents.
 */
#include "units/qzpbv.h"

#include <gtest/gtest.h>

#include "units/qzpbr.h"
#include "units/qzpmg.h"
#include "units/qzpui.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;

qzpbv* var(common::Env& env, qzpcx& cx, const char* name, std::uint32_t type, std::int16_t size,
           std::uint32_t& number) {
  // A null name or a zero size leaves its mask bit clear, so the creation falls back on its own
  // default instead of reading the field.
  qzpbvattrs a;
  a.mask = kQzpbvType | (name ? std::uint32_t{kQzpbvName} : 0u) | (size ? std::uint32_t{kQzpbvSize} : 0u);
  a.name.text = name;
  a.datatype = type;
  a.size = size;
  return qzpbvcreate(env, &cx, a, number);
}

TEST_F(UnitTest, HostVariableNumbersAreStable) {
  std::uint32_t n1 = 0, n2 = 0, n3 = 0, n4 = 0, nf = 0;
  // Without a name the variable becomes "foo", so a second nameless one collides with it, and the
  // error carries that name as its first argument.
  qzpbv* foo = var(env, *cx, nullptr, kQzpbvNumber, 0, nf);
  ASSERT_TRUE(foo);
  EXPECT_EQ(foo->name, "foo");
  EXPECT_EQ(var(env, *cx, nullptr, kQzpbvNumber, 0, n1), nullptr);
  EXPECT_EQ(top(), kQzpbvExists);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "foo");
  ASSERT_TRUE(var(env, *cx, "A", kQzpbvChar, 10, n1));
  // A date has size 7 even when 100 is asked for; a raw without a size gets 256.
  qzpbv* b = var(env, *cx, "B", kQzpbvDate, 100, n2);
  ASSERT_TRUE(var(env, *cx, "a", kQzpbvRaw, 0, n3));  // case counts
  EXPECT_EQ(b->size, 7);
  EXPECT_EQ(qzpbvlookup(env, cx.get(), n3)->size, 256);
  EXPECT_EQ(qzpbvdestroy(env, cx.get(), b), 0u);
  EXPECT_EQ(qzpbvlookup(env, cx.get(), n2), nullptr);
  ASSERT_TRUE(var(env, *cx, "C", kQzpbvNumber, 0, n4));
  // C takes the number B gave up rather than one after n3, while "a" keeps its own number across
  // the removal.
  EXPECT_EQ(n4, n2);
  EXPECT_EQ(qzpbvlookup(env, cx.get(), n3)->name, "a");
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{99}})
    EXPECT_EQ(qzpbvlookup(env, cx.get(), bad), nullptr);
  std::uint32_t found = 0;
  EXPECT_EQ(qzpbvfind(env, cx.get(), "A", found)->size, 10);
  EXPECT_EQ(found, n1);
  EXPECT_EQ(var(env, *cx, "X", 5, 0, n1), nullptr);
  EXPECT_EQ(top(), kQzpbvBadType);
}

TEST_F(UnitTest, HostVariableValues) {
  std::uint32_t n = 0;
  qzpbv* v = var(env, *cx, "S", kQzpbvChar, 10, n);
  ASSERT_TRUE(v);
  // One byte more than the size, which holds the terminator that lets the buffer be compared as a
  // C string.
  EXPECT_EQ(v->buffer.size(), 11u);
  const char* text = "abcdefghijklmno";
  qzpbvattrs s;
  s.mask = kQzpbvValue;
  s.indicator = 0;
  s.buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text));
  // Fifteen bytes into a variable of size 10 are cut to the first ten without an error.
  s.length = 15;
  ASSERT_EQ(qzpbvset(env, *v, s), 0u);
  EXPECT_EQ(v->length, 10);
  EXPECT_STREQ(reinterpret_cast<char*>(v->buffer.data()), "abcdefghij");
  // A negative indicator stores null: "zz" is not copied, and the old length and bytes stay.
  s.indicator = -1;
  s.buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>("zz"));
  s.length = 2;
  ASSERT_EQ(qzpbvset(env, *v, s), 0u);
  EXPECT_EQ(v->indicator, -1);
  EXPECT_EQ(v->length, 10);
  EXPECT_STREQ(reinterpret_cast<char*>(v->buffer.data()), "abcdefghij");
}

TEST(Qzpmg, LocateCountsCharacters) {
  common::Env env;
  EXPECT_EQ(qzpmglocate(env, "ab\ncd", 1, 1), 0u);
  EXPECT_EQ(qzpmglocate(env, "ab\ncd", 2, 2), 4u);
  EXPECT_EQ(qzpmglocate(env, "ab\ncd", 3, 1), 5u);      // beyond the last line: the end
  EXPECT_EQ(qzpmglocate(env, "ab\ncd", 1, 5), 4u);      // past the line's end into the next
  EXPECT_EQ(qzpmglocate(env, "\xc3\xa9t\xc3\xa9\nx", 2, 1), 4u);  // a character counts once
  // Located from the line start of the one before, positions in any order
  // give what a walk from the start gives.
  const std::string text = "\xc3\xa9" "a\nbc\n\nd\xc3\xa9" "f\ng";
  qzpmglinestart from;
  for (auto [line, column] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {1, 2}, {2, 1}, {2, 3}, {4, 3}, {1, 1}, {5, 1}, {4, 2}, {6, 1}, {2, 9}})
    EXPECT_EQ(qzpmglocate(text, line, column, from), qzpmglocate(env, text, line, column)) << line << ":" << column;
  auto m = qzpmgcreate(env, {0x1c, 0, 0, 3, 0, {"boom", {}, 0, {}}, 0, 0});
  EXPECT_EQ(m->piece, kQzpmgMain);
  EXPECT_EQ(m->text, "boom");
  qzpmgattrs set;
  // The mask asks for the line as well, yet only the offset changes: the line stays as it was
  // created.
  set.mask = 0x7f;
  set.line = 99;
  set.offset = 12;
  qzpmgset(env, *m, set);
  EXPECT_EQ(m->line, 3u);
  EXPECT_EQ(m->offset, 12u);
}

TEST(Qzpmg, WrapsAtTheWidth) {
  common::Env env;
  std::vector<std::string> lines;
  std::string cur;
  // A line break arrives as a piece of its own, and a line is recorded only then, so the last line
  // must end with one to be counted.
  qzpmgout out = [&](std::string_view t) -> common::MsgCode {
    if (t == "\n") {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += t;
    }
    return 0;
  };
  // The indent counts towards the width: 80 less 2 leaves 78 a line, and 78 + 78 + 44 makes 200.
  ASSERT_EQ(qzpmgwrap(env, std::string(200, 'x'), 80, 2, out), 0u);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  " + std::string(78, 'x'));
  EXPECT_EQ(lines[2], "  " + std::string(44, 'x'));
  lines.clear();
  ASSERT_EQ(qzpmgwrap(env, "first line\n   second", 80, 0, out), 0u);
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second"}));
  lines.clear();
  // "aaaa bbbb" fills the 9 columns exactly. The blank at the break starts the next line, whereas
  // blanks after a line break in the text are dropped.
  ASSERT_EQ(qzpmgwrap(env, "aaaa bbbb cccc", 9, 0, out), 0u);
  EXPECT_EQ(lines, (std::vector<std::string>{"aaaa bbbb", " cccc"}));
}

TEST_F(UnitTest, MessagePrintsHeaderAndText) {
  std::string shown;
  cx->messageHook = [&](common::Env&, qzpcx&, std::string_view t) {
    // The bar marks the end of each hook call, showing that the header and the text arrive as two
    // calls, each with its own line break.
    shown += std::string(t) + "|";
    return common::MsgCode{0};
  };
  auto m = qzpmgcreate(env, {0x1f, 103, 0, 4, 7, {"PLS-103: found the symbol", {}, 0, {}}, 0, 0});
  ASSERT_EQ(qzpmgprint(env, *cx, *m), 0u);
  EXPECT_EQ(shown, "Error 103 at line 4, column 7\n|  PLS-103: found the symbol\n|");
}

TEST(Qzpui, FieldMaskGrowsAndThirdPairWordIsZero) {
  common::Env env;
  qzpuiattrs c;
  c.mask = kQzpuiFirstPair;
  c.first = {1, 2};
  auto r = qzpuicreate(env, c);
  qzpuiattrs s;
  s.mask = kQzpuiSplit | kQzpuiThirdPair;
  s.split = 30;
  s.pairWord = 77;
  s.third = {5, 6};
  ASSERT_EQ(qzpuiset(env, *r, s), 0u);
  EXPECT_EQ(r->fieldMask, kQzpuiFirstPair | kQzpuiSplit | kQzpuiThirdPair);
  qzpuiattrs g;
  g.mask = kQzpuiFieldMask | kQzpuiThirdPair | kQzpuiTitleLength;
  // Preset to a nonzero value, so the 0 read back shows that the get wrote it, although 77 was
  // given to the set.
  g.pairWord = 9;
  ASSERT_EQ(qzpuiget(env, *r, g), 0u);
  EXPECT_EQ(g.pairWord, 0u);
  EXPECT_EQ(g.third, (std::array<std::uint32_t, 2>{5, 6}));
  EXPECT_EQ(g.title.length, 0u);
}

}  // namespace
