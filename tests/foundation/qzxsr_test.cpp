/*
 * Exercises a search that pulls its text one character at a time from a reader function and
 * reports matches to a callback as an offset and a length. The reader walks a UTF-8 string and
 * answers 0 at its end. One helper runs a search from creation through an optional change of match
 * function to destruction and returns what was found; the tests that must see the reader, the
 * callback or the descriptor drive the search themselves.
 */
#include "foundation/qzxsr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "nls/nls.h"

namespace {

// Reads a UTF-8 text character by character, as an editor buffer would.
struct TextReader {
  // The cursor is built on the member, not on the moved-from parameter, so text must stay declared
  // before cursor.
  explicit TextReader(std::string t) : text(std::move(t)), cursor(text) {}
  std::string text;
  nls::Cursor cursor;
  int reads = 0;
  char32_t operator()(common::Env&) {
    ++reads;
    if (cursor.atEnd()) return 0;
    char32_t c = cursor.current();
    cursor.next();
    return c;
  }
};

struct Found {
  std::size_t offset, length;
  bool operator==(const Found&) const = default;
};

std::vector<Found> search(const std::string& pattern, const std::string& text, bool matchCase) {
  common::Env env;
  TextReader reader(text);
  auto s = qz::qzxsrcreate(env, pattern, std::ref(reader));
  EXPECT_TRUE(s);
  // A new search compares exactly, so only a case-blind run replaces the match function; the mask
  // names the field to set.
  if (!matchCase) {
    qz::qzxsrdesc d;
    d.mask = qz::QZXSR_MATCH;
    d.match = qz::qzxsricmatch;
    qz::qzxsrs(env, *s, d);
  }
  std::vector<Found> out;
  std::size_t n = qz::qzxsrsearch(env, *s, [&](common::Env&, std::size_t off, std::size_t len) {
    out.push_back({off, len});
    return 0;
  });
  // The returned count must agree with the number of callback calls.
  EXPECT_EQ(n, out.size());
  qz::qzxsrdestroy(env, s);
  EXPECT_FALSE(s);
  return out;
}

TEST(Qzxsrsearch, ReportsNonOverlappingMatchesByCharacter) {
  using V = std::vector<Found>;
  // After a match the search resumes behind it: "aa" in "aaaa" is found at 0 and 2, not at 1.
  struct Case {
    const char* pattern;
    const char* text;
    bool matchCase;
    V expected;
  } cases[] = {
      {"aa", "aaaa", true, V{{0, 2}, {2, 2}}},
      {"aab", "aaab", true, V{{1, 3}}},  // a failed window moves by one only
      {"AB", "ab Ab AB", false, V{{0, 2}, {3, 2}, {6, 2}}},
      {"AB", "ab Ab AB", true, V{{6, 2}}},
      {"abc", "ab", true, V{}},
      {"x", "", true, V{}},
      // offsets and lengths count characters of multibyte text
      {"\xC3\xA9", "a\xC3\xA9\xE4\xB8\xAD\xC3\xA9", true, V{{1, 1}, {3, 1}}},
      {"\xE4\xB8\xAD\xC3\xA9", "a\xE4\xB8\xAD\xC3\xA9", true, V{{1, 2}}},
      // case-blind beyond ASCII: É/é, Σ/σ
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", false, V{{0, 3}}},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, V{}},
      {"\xCE\xA3", "\xCF\x83", false, V{{0, 1}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(search(c.pattern, c.text, c.matchCase), c.expected) << c.pattern << " in " << c.text;
}

TEST(Qzxsrsearch, FoundAnsweringNonZeroStopsTheSearch) {
  common::Env env;
  TextReader reader("aaaa");
  auto s = qz::qzxsrcreate(env, "a", std::ref(reader));
  int calls = 0;
  // The first call answers 1, which ends the search, yet that match is still counted.
  EXPECT_EQ(
      qz::qzxsrsearch(env, *s, [&](common::Env&, std::size_t, std::size_t) { return ++calls; }),
      1u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reader.reads, 1);  // nothing read beyond the match
}

TEST(Qzxsrsearch, EmptyPatternFindsNothing) {
  common::Env env;
  TextReader reader("abc");
  auto s = qz::qzxsrcreate(env, "", std::ref(reader));
  EXPECT_EQ(qz::qzxsrsearch(env, *s, [](common::Env&, std::size_t, std::size_t) { return 0; }), 0u);
}

TEST(Qzxsr, MatchFunctionDefaultsToExactAndIsSetAndRead) {
  common::Env env;
  TextReader reader("");
  auto s = qz::qzxsrcreate(env, "a", std::ref(reader));
  qz::qzxsrdesc d;
  d.mask = qz::QZXSR_MATCH;
  qz::qzxsrg(env, *s, d);
  ASSERT_TRUE(d.match);
  EXPECT_EQ(d.match(env, 'a', 'A'), 0);
  d.match = qz::qzxsricmatch;
  qz::qzxsrs(env, *s, d);
  // A fresh descriptor is used, so the function read back can only come from the search itself.
  qz::qzxsrdesc back;
  back.mask = qz::QZXSR_MATCH;
  qz::qzxsrg(env, *s, back);
  EXPECT_EQ(back.match(env, 'a', 'A'), 1);
  EXPECT_EQ(qz::qzxsrscmatch(env, U'\u00e9', U'\u00e9'), 1);
  EXPECT_EQ(qz::qzxsricmatch(env, U'\u00e9', U'\u00c9'), 1);
  EXPECT_EQ(qz::qzxsricmatch(env, U'e', U'\u00e9'), 0);
}

}  // namespace
