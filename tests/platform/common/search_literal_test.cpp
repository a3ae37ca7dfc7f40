/*
 * Tests searching a text for a literal pattern, either byte for byte or without regard to case,
 * and collecting a character reader into a string. A searcher is made by create, which gives
 * nothing for an unusable pattern, so the result is checked before use. find reports a byte offset
 * and length in the text, and the length can differ from that of the pattern when case is ignored.
 */
#include <gtest/gtest.h>

#include "common/env.h"
#include "common/search.h"
#include "common/search_codes.h"

namespace {

using common::CaseMode;
using common::LiteralSearcher;

// Continues after the end of the last match, so matches cannot overlap: "aa" in "aaaa" gives
// offsets 0 and 2, not 1. The loop ends because a match is never empty, the empty pattern being
// refused.
std::vector<std::pair<std::size_t, std::size_t>> allMatches(const LiteralSearcher& s,
                                                            std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t from = 0;;) {
    auto m = s.find(text, from);
    if (!m) break;
    out.emplace_back(m->offset, m->length);
    from = m->offset + m->length;
  }
  return out;
}

TEST(LiteralSearcher, ExactFindsNonOverlappingByteOffsets) {
  common::Env env;
  auto s = LiteralSearcher::create(env, "aa", CaseMode::exact);
  ASSERT_TRUE(s);
  using V = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(allMatches(*s, "aaaa"), (V{{0, 2}, {2, 2}}));
  EXPECT_EQ(allMatches(*s, "a"), V{});
  EXPECT_EQ(allMatches(*s, "xAAaa"), (V{{3, 2}}));
  // A start beyond the end gives no match and is not an error.
  EXPECT_FALSE(s->find("aaaa", 5));  // start beyond the text
}

TEST(LiteralSearcher, CaseBlindCoversNonAsciiLetters) {
  common::Env env;
  struct Case {
    const char* pattern;
    const char* text;
    // Both are in bytes of the text, not of the pattern: the Kelvin sign matches a one-byte "k"
    // with length 3.
    std::size_t offset, length;
  } cases[] = {
      {"AB", "xxab", 2, 2},
      {"AB", "Ab", 0, 2},
      // e-acute / E-acute, two bytes each, after a two-byte character
      {"\xC3\x89t\xC3\xA9", "\xC3\xA0\xC3\xA9T\xC3\x89", 2, 5},
      // Greek sigma against capital sigma
      {"\xCF\x83", "a\xCE\xA3", 1, 2},
      // Kelvin sign (three bytes) folds to k: the match is longer than the pattern
      {"k", "\xE2\x84\xAA", 0, 3},
  };
  for (const auto& c : cases) {
    auto s = LiteralSearcher::create(env, c.pattern, CaseMode::blind);
    ASSERT_TRUE(s);
    auto m = s->find(c.text);
    ASSERT_TRUE(m) << c.pattern << " in " << c.text;
    EXPECT_EQ(m->offset, c.offset) << c.pattern;
    EXPECT_EQ(m->length, c.length) << c.pattern;
    // The exact mode does not match across case.
    auto exact = LiteralSearcher::create(env, c.pattern, CaseMode::exact);
    EXPECT_FALSE(exact->find(c.text)) << c.pattern;
  }
}

TEST(LiteralSearcher, CaseBlindComparesMalformedBytesAsBytes) {
  common::Env env;
  auto s = LiteralSearcher::create(env, "a\xFF", CaseMode::blind);
  ASSERT_TRUE(s);
  // The letter folds, but 0xFF and 0xFE are not valid UTF-8 and must be equal as bytes.
  EXPECT_FALSE(s->find("A\xFE"));
  auto m = s->find("xA\xFF");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->offset, 1u);
  EXPECT_EQ(m->length, 2u);
}

TEST(LiteralSearcher, EmptyPatternIsRefusedWithCode) {
  common::Env env;
  // The reason is recorded in env, and no searcher comes back.
  EXPECT_FALSE(LiteralSearcher::create(env, "", CaseMode::exact));
  EXPECT_EQ(env.errors().last(), common::searchcode::emptyPattern);
}

TEST(ReadAll, CollectsReaderCharactersUpToTheEnd) {
  // One character each of one, two and three bytes in UTF-8, six bytes in all.
  std::u32string chars = U"a\u00e9\u4e2d";
  std::size_t i = 0;
  // A zero character ends the reading, so the lambda returns 0 once its characters are used up.
  std::string text =
      common::readAll([&]() -> char32_t { return i < chars.size() ? chars[i++] : 0; });
  EXPECT_EQ(text, "a\xC3\xA9\xE4\xB8\xAD");
}

}  // namespace
