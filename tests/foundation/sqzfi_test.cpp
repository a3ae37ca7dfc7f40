/*
 * Checks how file names are taken apart, compared, gathered into a search path and searched for a
 * substring. Nearly all cases are tables run against one environment, with optional values keeping
 * a null apart from an empty text. The path cases also look at the error record, since a refused
 * path must leave exactly one error and an accepted one none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "foundation/qzfli.h"
#include "foundation/sqzfi.h"

using namespace qz;
using Opt = std::optional<std::string>;

TEST(FileNames, LastComponentExtensionAndBaseName) {
  common::Env env;
  struct Case { std::string path; Opt file; Opt ext; std::string base; };
  // Both kinds of slash end a directory, and the extension starts after the last dot of the final
  // component, so "a.b.c" gives "c" and "a.b". A name without an extension answers an empty text;
  // only an empty path answers null for file and extension, while its base name is still an empty
  // text.
  const std::vector<Case> cases = {
      {"C:\\dir\\unit.hvl", "unit.hvl", "hvl", "unit"},
      {"/home/me/unit.hvl", "unit.hvl", "hvl", "unit"},
      {"unit.hvl", "unit.hvl", "hvl", "unit"},
      {"\\unit.hvl", "unit.hvl", "hvl", "unit"},
      {"unit.", "unit.", "", "unit"},
      {".hvl", ".hvl", "hvl", ""},
      {"a.b.c", "a.b.c", "c", "a.b"},
      {"lib", "lib", "", "lib"},
      {"dir.d/lib", "lib", "", "lib"},  // a dot in a directory does not count
      {"dir/", "", "", ""},
      {"", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sqzfifilename(env, c.path), c.file) << c.path;
    EXPECT_EQ(sqzfiextension(env, c.path), c.ext) << c.path;
    EXPECT_EQ(sqzfibasename(env, c.path), c.base) << c.path;
  }
}

TEST(FileNames, EqualityWithAndWithoutCase) {
  common::Env env;
  using V = std::optional<std::string_view>;
  struct Case { V a, b; bool blind; int exact; };
  // Two nulls are equal under both functions, and a null never equals a text. The case-blind form
  // also folds letters beyond ASCII.
  for (const Case& c : {Case{"UNIT.HVL", "unit.hvl", true, 0}, Case{"unit.hvl", "unit.hvl", true, 1},
                        Case{std::nullopt, std::nullopt, true, 1}, Case{"a", std::nullopt, false, 0},
                        Case{std::nullopt, "a", false, 0}, Case{"ÄB", "äb", true, 0},
                        Case{"ab", "abc", false, 0}}) {
    EXPECT_EQ(sqzfiequal(env, c.a, c.b), c.blind) << c.a.value_or("null") << "/" << c.b.value_or("null");
    EXPECT_EQ(qzfliequal(env, c.a, c.b), c.exact) << c.a.value_or("null") << "/" << c.b.value_or("null");
  }
}

TEST(FileNames, ParsePathGivesOneFileLocationPerElement) {
  common::Env env;
  struct Case { std::string text; std::vector<std::string> names; };
  // Each semicolon separates two elements and empty ones are kept, so ";;x" gives three names and
  // an empty text gives one empty name.
  for (const Case& c : {Case{"dir1;dir2", {"dir1", "dir2"}}, Case{"dir1;", {"dir1", ""}},
                        Case{"", {""}}, Case{";;x", {"", "", "x"}},
                        Case{"/ü/ö;/tmp", {"/ü/ö", "/tmp"}}}) {
    auto path = sqzfiparsepath(env, c.text);
    ASSERT_NE(path, nullptr) << c.text;
    std::vector<std::string> names;
    for (const auto& loc : path->locations()) {
      EXPECT_EQ(loc->kind, common::Location::Kind::File);
      EXPECT_EQ(loc->subKind, common::Location::kDefaultSubKind);
      names.push_back(loc->name);
    }
    EXPECT_EQ(names, c.names) << c.text;
  }
  EXPECT_EQ(env.errors().count(), 0);
}

TEST(FileNames, ParsePathTakesLongElementsUpToThePathLimitAndRefusesLonger) {
  common::Env env;
  // The limit itself is still allowed; one byte more, in any element, refuses the whole path with
  // a null result instead of dropping that element.
  std::string longest(kMaxPathElement, 'd');
  auto ok = sqzfiparsepath(env, "a;" + longest + ";b");
  ASSERT_NE(ok, nullptr);
  ASSERT_EQ(ok->count(), 3u);
  EXPECT_EQ(ok->locations()[1]->name, longest);  // nothing cut

  EXPECT_EQ(sqzfiparsepath(env, "a;" + longest + "d;b"), nullptr);
  ASSERT_EQ(env.errors().count(), 1);
  EXPECT_EQ(env.errors().last(), kPathElementTooLong);
  // The second argument of the error carries the limit as text.
  EXPECT_EQ(env.errors().entry(-1)->args.at(1), std::to_string(kMaxPathElement));
}

TEST(FileNames, LastOccurrenceOfASubstring) {
  common::Env env;
  using V = std::optional<std::string_view>;
  using R = std::optional<std::size_t>;
  struct Case { V text, sub; R at; };
  // The answer is a byte offset, not a character count: in the last case "x" takes one byte, "é"
  // two and "-" one, so the final "é" is at 4. Occurrences may overlap, which puts the last "aa"
  // of "aaaa" at 2. A null on either side or an empty pattern finds nothing.
  for (const Case& c : {Case{"abcabc", "bc", 4}, Case{"abc", "abcd", std::nullopt},
                        Case{"abc", "abc", 0}, Case{"abc", "x", std::nullopt},
                        Case{std::nullopt, "a", std::nullopt}, Case{"a", std::nullopt, std::nullopt},
                        Case{"abc", "", std::nullopt}, Case{"aaaa", "aa", 2},
                        // "é" is C3 A9; the pattern A9 41 matches only inside a character.
                        Case{"\xC3\xA9" "A\xC3\xA9", "\xA9" "A", std::nullopt},
                        Case{"xé-é", "é", 4}}) {
    EXPECT_EQ(qzflilstr(env, c.text, c.sub), c.at) << c.text.value_or("null") << " / "
                                                   << c.sub.value_or("null");
  }
}

TEST(FileNames, PlatformHooksDoNothing) {
  common::Env env;
  // These calls must answer 0 and record no error, even when given a null pointer.
  EXPECT_EQ(sqzfitypecreator(env, "out.txt", "TEXT", ""), 0);
  EXPECT_EQ(sqzfirostypecreator(env, "lib.hvl"), 0);
  EXPECT_EQ(sqzfidlogfilter(nullptr, sqzfipllfilter), 0);
  EXPECT_EQ(sqzfisavefilter(nullptr), 0);
  EXPECT_EQ(env.errors().count(), 0);
}
