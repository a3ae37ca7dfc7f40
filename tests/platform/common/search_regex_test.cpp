/*
 * Exercises regex compile, find and findAll: character positions beside byte offsets, case-blind
 * matching, empty matches, resumed searches and the ways a compile or a match can fail. Most
 * position checks go through one helper that compiles a pattern, gathers the matches as half-open
 * character ranges and hands back the list. The other tests call the three operations directly, to
 * reach byte offsets, start positions, statuses and early stopping. Errors are reported through
 * the Env passed to each call, so the failure tests read codes and arguments back from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "common/regex.h"
#include "common/search_codes.h"

namespace {

using common::CaseMode;
using common::Regex;
using common::RegexMatch;
using common::RegexStatus;

// Half-open range in characters, not bytes. The defaulted comparison is what lets whole vectors be
// compared with EXPECT_EQ.
struct Span {
  std::size_t first, end;
  bool operator==(const Span&) const = default;
};
// gtest finds this by argument-dependent lookup and uses it to print the ranges of a failed
// comparison.
std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "[" << s.first << "," << s.end << ")";
}

// A pattern that does not compile is recorded as a failure and gives an empty list, so the
// caller's comparison still runs. The callback returns false to keep findAll going to the end of
// the text.
std::vector<Span> spans(common::Env& env, const char* pattern, std::string_view text,
                        CaseMode mode = CaseMode::exact) {
  auto re = Regex::compile(env, pattern, mode);
  EXPECT_TRUE(re) << pattern;
  std::vector<Span> out;
  if (!re) return out;
  auto n = re->findAll(env, text, [&](const RegexMatch& m) {
    out.push_back({m.first, m.end});
    return false;
  });
  EXPECT_TRUE(n);
  // The count findAll returns must agree with the number of callbacks; value_or keeps this line
  // valid when the search itself failed.
  EXPECT_EQ(n.value_or(0), out.size());
  return out;
}

TEST(Regex, ReportsCharacterPositionsAndByteOffsetsInMultibyteText) {
  common::Env env;
  // "é" and "中" take 2 and 3 bytes.
  std::string text = "\xC3\xA9 ab \xE4\xB8\xAD ab";
  auto re = Regex::compile(env, "ab", CaseMode::exact);
  ASSERT_TRUE(re);
  // Characters are é 0, blank 1, a 2, b 3. The é takes two bytes, so "a" is character 2 but byte
  // 3. last() is inclusive, byteEnd is one past the match.
  auto r = re->find(env, text);
  ASSERT_EQ(r.status, RegexStatus::found);
  EXPECT_EQ(r.match.first, 2u);
  EXPECT_EQ(r.match.last(), 3u);
  EXPECT_EQ(r.match.byteFirst, 3u);
  EXPECT_EQ(r.match.byteEnd, 5u);
  // Resuming after the first match by character position.
  r = re->find(env, text, common::TextPos::at(text, 4));
  ASSERT_EQ(r.status, RegexStatus::found);
  EXPECT_EQ(r.match.first, 7u);
  EXPECT_EQ(r.match.byteFirst, 10u);
  // Character 8 is the b of the second "ab", so no whole match is left from there.
  r = re->find(env, text, common::TextPos::at(text, 8));
  EXPECT_EQ(r.status, RegexStatus::notFound);
  // A dot is one character, not one byte.
  EXPECT_EQ(spans(env, "\xE4\xB8\xAD.", "x\xE4\xB8\xAD\xC3\xA9y"), (std::vector<Span>{{1, 3}}));
}

TEST(Regex, CaseBlindMatchingCoversNonAscii) {
  common::Env env;
  EXPECT_EQ(spans(env, "AB", "ab Ab AB", CaseMode::blind),
            (std::vector<Span>{{0, 2}, {3, 5}, {6, 8}}));
  EXPECT_EQ(spans(env, "AB", "ab Ab AB", CaseMode::exact), (std::vector<Span>{{6, 8}}));
  // ÉTÉ against été
  EXPECT_EQ(spans(env, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", CaseMode::blind),
            (std::vector<Span>{{0, 3}}));
  EXPECT_TRUE(spans(env, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", CaseMode::exact).empty());
  // \w covers non-ASCII letters
  EXPECT_EQ(spans(env, "\\w+", "\xC3\xA9t\xC3\xA9!"), (std::vector<Span>{{0, 3}}));
}

// Trace of "x*" over "axxb": empty at 0, "xx" as [1,3), empty at 3 before the b, empty at 4 at the
// end. An empty match does not move the position by itself, so findAll has to step on or it would
// loop.
TEST(Regex, ZeroLengthMatchesAdvanceAndTerminate) {
  common::Env env;
  // Every position gets at most one empty match, and a non-empty match is
  // not followed by an empty one at its own start.
  EXPECT_EQ(spans(env, "x*", "axxb"), (std::vector<Span>{{0, 0}, {1, 3}, {3, 3}, {4, 4}}));
  EXPECT_EQ(spans(env, "^", "abc"), (std::vector<Span>{{0, 0}}));
  EXPECT_EQ(spans(env, "$", "ab"), (std::vector<Span>{{2, 2}}));
  // The step is a whole character: two é take four bytes but give positions 0, 1 and 2, none
  // inside a character.
  EXPECT_EQ(spans(env, "", "\xC3\xA9\xC3\xA9"), (std::vector<Span>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(spans(env, "x*", ""), (std::vector<Span>{{0, 0}}));
}

TEST(Regex, AnchorsSeeTheWholeTextWhenResuming) {
  common::Env env;
  auto re = Regex::compile(env, "^a", CaseMode::exact);
  ASSERT_TRUE(re);
  // Starting at 1 must not make character 1 count as the start of the text. Passing a cut-off tail
  // instead of a start position would let ^ match here.
  EXPECT_EQ(re->find(env, "aaa", common::TextPos::at("aaa", 1)).status, RegexStatus::notFound);
  auto lb = Regex::compile(env, "(?<=x)b", CaseMode::exact);
  // The lookbehind needs the x that lies before the start position.
  auto r = lb->find(env, "xb", common::TextPos::at("xb", 1));
  ASSERT_EQ(r.status, RegexStatus::found);
  EXPECT_EQ(r.match.first, 1u);
}

TEST(Regex, NotEmptyAtStartRefusesOnlyTheEmptyMatchThere) {
  common::Env env;
  auto re = Regex::compile(env, "x*", CaseMode::exact);
  ASSERT_TRUE(re);
  // The last argument refuses an empty match at the start position only. On "ab" the empty match
  // at 0 is passed over for the one at 1; on "xb" the non-empty [0,1) is still accepted at 0.
  auto r = re->find(env, "ab", {}, true);
  ASSERT_EQ(r.status, RegexStatus::found);
  EXPECT_EQ(r.match.first, 1u);
  EXPECT_TRUE(r.match.empty());
  r = re->find(env, "xb", {}, true);
  ASSERT_EQ(r.status, RegexStatus::found);
  EXPECT_EQ(r.match.end, 1u);
}

TEST(Regex, BadPatternGivesReasonAndCharacterOffset) {
  common::Env env;
  EXPECT_FALSE(Regex::compile(env, "\xC3\xA9\xC3\xA9(ab", CaseMode::exact));
  ASSERT_EQ(env.errors().count(), 1);
  const auto* e = env.errors().entry(-1);
  EXPECT_EQ(e->code, common::searchcode::badPattern);
  // The first argument is the reason, checked by a word stem so its exact wording may vary; the
  // second is the offset as text.
  ASSERT_EQ(e->args.size(), 2u);
  EXPECT_NE(e->args[0].find("parenthes"), std::string::npos) << e->args[0];
  EXPECT_EQ(e->args[1], "5");  // characters, not the 7 bytes
}

TEST(Regex, RunawayBacktrackingFailsWithCode) {
  common::Env env;
  // A run of a's can be split into "a" and "aa" in exponentially many ways, and the closing b
  // makes each split fail at $. The search must end as failed, which is a different answer from
  // notFound.
  auto re = Regex::compile(env, "(a|aa)+$", CaseMode::exact);
  ASSERT_TRUE(re);
  std::string text(60, 'a');
  text += 'b';
  EXPECT_EQ(re->find(env, text).status, RegexStatus::failed);
  EXPECT_EQ(env.errors().last(), common::searchcode::matchFailed);
  EXPECT_FALSE(re->findAll(env, text, [](const RegexMatch&) { return false; }));
}

// The literal is split after \xFF because a hex escape swallows the hex digits that follow it, and
// b is one.
TEST(Regex, MalformedTextIsSearchedAroundBadBytes) {
  common::Env env;
  // The bad byte counts as one character, as everywhere else in the system.
  EXPECT_EQ(spans(env, "b",
                  "a\xFF"
                  "b"),
            (std::vector<Span>{{2, 3}}));
}

TEST(Regex, FindAllStopsWhenAsked) {
  common::Env env;
  auto re = Regex::compile(env, "a", CaseMode::exact);
  int calls = 0;
  // Returning true ends the walk, and the match that asked for it is still counted: 2 of 3.
  auto n = re->findAll(env, "aaa", [&](const RegexMatch&) { return ++calls == 2; });
  EXPECT_EQ(n.value_or(0), 2u);
}

}  // namespace
