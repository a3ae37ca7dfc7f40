/*
 * Drives the search and replace run of qzxgs over a list of texts held by a fake caller. A run is
 * created from a descriptor, prepared with qzxgscxinit, and then executed on one object or on all
 * of them. For an object, the run fetches the text, reports each match to the caller, which
 * decides on replacement, and hands the text back once. The fake caller records these steps, so
 * the tests can compare match positions, pass counts, texts and failures.
 */
#include "foundation/qzxgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "common/search_codes.h"

namespace {

using common::MsgCode;

// A caller with a list of objects (texts), recording what the run does.
struct Caller {
  struct Match {
    std::size_t first, end;
    bool operator==(const Match&) const = default;
  };
  struct Put {
    std::string text;
    bool changed;
  };
  // Object handles are pointers into this vector, so it must not be resized while a run still
  // holds one.
  std::vector<std::string> objects;
  bool replaceAll = true;
  // A nonzero value here or in getFails makes the matching callback return that code.
  MsgCode matchFails = 0;
  MsgCode getFails = 0;
  std::vector<Match> matches;
  std::vector<Put> puts;
  int gets = 0;

  void* obj(std::size_t i) { return &objects[i]; }

  // The callbacks capture this, so the Caller has to outlive any run created from the descriptor.
  qz::qzxgsdesc callbacks() {
    qz::qzxgsdesc d;
    d.mask = qz::QZXGS_NEXTOBJECT | qz::QZXGS_GETTEXT | qz::QZXGS_PUTTEXT | qz::QZXGS_MATCH;
    // A null cursor asks for the first object, and leaving it null tells the run that there are no
    // more.
    d.nextObject = [this](common::Env&, qz::qzxgsobject& cur) -> MsgCode {
      if (!cur) {
        cur = objects.empty() ? nullptr : obj(0);
      } else {
        // Recovers the index from the handle's distance to the start of the vector, then steps one
        // further.
        auto i = static_cast<std::size_t>(static_cast<std::string*>(cur) - objects.data()) + 1;
        cur = i < objects.size() ? obj(i) : nullptr;
      }
      return 0;
    };
    d.getText = [this](common::Env&, qz::qzxgsobject o, std::string& text) -> MsgCode {
      ++gets;
      if (getFails) return getFails;
      text = *static_cast<std::string*>(o);
      return 0;
    };
    d.putText = [this](common::Env&, qz::qzxgsobject o, std::string_view text, bool changed) {
      puts.push_back({std::string(text), changed});
      if (changed) *static_cast<std::string*>(o) = text;
      return MsgCode{0};
    };
    d.match = [this](common::Env&, qz::qzxgsobject, std::string_view, std::size_t first,
                     std::size_t end, bool& replace, int& second) -> MsgCode {
      // Both outputs must arrive cleared at each match, so that an answer from an earlier match
      // cannot leak into this one.
      EXPECT_FALSE(replace);
      EXPECT_EQ(second, 0);
      // Recorded before the failure check, so a match that the callback rejects is still listed.
      matches.push_back({first, end});
      if (matchFails) return matchFails;
      replace = replaceAll;
      return 0;
    };
    return d;
  }
};

// Rows in the tables below fill these fields by position, and leaving out the last two selects a
// literal search that respects case.
struct Options {
  std::string pattern;
  std::string replacement;
  bool regex = false;
  bool matchCase = true;
};

// Creates the run without preparing it. Tests call qzxgscxinit themselves because some expect that
// step to fail.
std::unique_ptr<qz::qzxgs> makeRun(common::Env& env, Caller& caller, const Options& o) {
  qz::qzxgsdesc d = caller.callbacks();
  d.mask |= qz::QZXGS_PATTERN | qz::QZXGS_REPLACEMENT | qz::QZXGS_REGEX | qz::QZXGS_MATCHCASE;
  d.pattern = o.pattern;
  d.replacement = o.replacement;
  d.regex = o.regex;
  d.matchCase = o.matchCase;
  auto run = qz::qzxgscreate(env, d);
  EXPECT_TRUE(run);
  return run;
}

// Runs one object through the run and gives the text handed back.
std::string runOne(common::Env& env, Caller& caller, const Options& o, std::string text,
                   std::size_t* passes = nullptr) {
  caller.objects = {std::move(text)};
  auto run = makeRun(env, caller, o);
  EXPECT_EQ(qz::qzxgscxinit(env, *run), 0u);
  qz::qzxgsdesc d;
  // With only the object bit in the mask, the pattern and callbacks from creation stay in force.
  d.mask = qz::QZXGS_OBJECT;
  d.object = caller.obj(0);
  qz::qzxgsset(env, *run, d);
  // The 7 is arbitrary and is read back below to show that the run keeps its argument.
  EXPECT_EQ(qz::qzxgs1execute(env, *run, 7), 0u);
  EXPECT_EQ(run->runArgument(), 7);
  if (passes) *passes = run->passes();
  EXPECT_EQ(caller.puts.size(), 1u);
  return caller.puts.empty() ? std::string() : caller.puts.back().text;
}

TEST(Qzxgs, ReplacesEachMatchOnceInSuccessivePasses) {
  common::Env env;
  Caller caller;
  std::size_t passes = 0;
  // The first pass turns a-b-c into axyb-c, which moves the second dash from 3 to 4. The third
  // pass finds nothing and ends the object, hence three passes for two matches.
  EXPECT_EQ(runOne(env, caller, {"-", "xy"}, "a-b-c", &passes), "axybxyc");
  EXPECT_EQ(passes, 3u);
  ASSERT_EQ(caller.puts.size(), 1u);
  EXPECT_TRUE(caller.puts[0].changed);
  // Positions are those of the text as it stands at each match.
  EXPECT_EQ(caller.matches, (std::vector<Caller::Match>{{1, 2}, {4, 5}}));
}

TEST(Qzxgs, ReplacementIsNeverSearchedAgain) {
  common::Env env;
  Caller caller;
  // After replacing the first a the text is aaa, and the search resumes at 2, behind the inserted
  // aa. The second match is therefore {2, 3}, and the loop ends although the replacement contains
  // the pattern.
  EXPECT_EQ(runOne(env, caller, {"a", "aa"}, "aa"), "aaaa");
  EXPECT_EQ(caller.matches, (std::vector<Caller::Match>{{0, 1}, {2, 3}}));
}

TEST(Qzxgs, MatchesWithoutReplacingLeaveTheTextUnchanged) {
  common::Env env;
  Caller caller;
  caller.replaceAll = false;
  // A declined match is still skipped as a whole, so the next one starts at 2 and the overlapping
  // {1, 3} is not reported.
  EXPECT_EQ(runOne(env, caller, {"aa", "x"}, "aaaa"), "aaaa");
  EXPECT_FALSE(caller.puts[0].changed);
  EXPECT_EQ(caller.matches, (std::vector<Caller::Match>{{0, 2}, {2, 4}}));
}

TEST(Qzxgs, LiteralModesCountCharactersAndFoldCase) {
  // The multibyte strings are split because a hex escape takes in all the hex digits that follow
  // it, and the letter b is one. The fourth row needs case folding beyond ASCII, and the last two
  // cover a pattern longer than the text and an empty text.
  struct Case {
    Options options;
    const char* text;
    const char* expected;
  } cases[] = {
      {{"AB", "-", false, false}, "ab Ab AB", "- - -"},
      {{"AB", "-", false, true}, "ab Ab AB", "ab Ab -"},
      {{"b", "xyz"},
       "\xC3\xA9"
       "b\xE4\xB8\xAD"
       "b",
       "\xC3\xA9xyz\xE4\xB8\xADxyz"},
      {{"\xC3\x89", "E", false, false}, "\xC3\xA9t\xC3\xA9", "EtE"},
      {{"abc", "x"}, "ab", "ab"},
      {{"x", "y"}, "", ""},
  };
  for (const auto& c : cases) {
    common::Env env;
    Caller caller;
    EXPECT_EQ(runOne(env, caller, c.options, c.text), c.expected)
        << c.options.pattern << " in " << c.text;
  }
}

TEST(Qzxgs, RegularExpressionsReplaceLikeLiterals) {
  // The second row folds case within a repeat, so the first two letters form one match. In the
  // third, the lookahead tests the c without consuming it, so the c stays in the text.
  struct Case {
    Options options;
    const char* text;
    const char* expected;
  } cases[] = {
      {{"[0-9]+", "#", true}, "a12b3", "a#b#"},
      {{"\xC3\x89+", "E", true, false}, "\xC3\xA9\xC3\x89t\xC3\xA9", "EtE"},
      {{"b(?=c)", "X", true}, "abcbd", "aXcbd"},
      // Anchors see the whole text, not the start of each pass.
      {{"^a", "b", true}, "aaa", "baa"},
  };
  for (const auto& c : cases) {
    common::Env env;
    Caller caller;
    EXPECT_EQ(runOne(env, caller, c.options, c.text), c.expected)
        << c.options.pattern << " in " << c.text;
  }
}

TEST(Qzxgs, EmptyRegexMatchesAdvanceAndEnd) {
  // For x* on axxb the matches are empty at 0, xx at 1 to 3, empty at 3 and empty at the end,
  // which makes four. After an empty match the search must move on by a whole character, or it
  // would find the same place forever. The row with two-byte letters would show extra matches if
  // it moved by bytes.
  struct Case {
    const char* pattern;
    const char* text;
    bool replace;
    const char* expected;
    std::size_t matches;
  } cases[] = {
      {"x*", "axxb", true, "-a--b-", 4},
      {"x*", "ab", false, "ab", 3},
      {"^", "ab", true, "-ab", 1},
      {"$", "ab", true, "ab-", 1},
      {"x?", "\xC3\xA9\xC3\xA9", true, "-\xC3\xA9-\xC3\xA9-", 3},
      {"x*", "", true, "-", 1},
  };
  for (const auto& c : cases) {
    common::Env env;
    Caller caller;
    caller.replaceAll = c.replace;
    std::size_t passes = 0;
    EXPECT_EQ(runOne(env, caller, {c.pattern, "-", true}, c.text, &passes), c.expected)
        << c.pattern << " in " << c.text;
    EXPECT_EQ(caller.matches.size(), c.matches) << c.pattern << " in " << c.text;
    // The extra pass is the one that finds no further match.
    EXPECT_EQ(passes, c.matches + 1) << c.pattern;
  }
}

TEST(Qzxgs, EmptyPatternRefusesToPrepare) {
  for (bool regex : {false, true}) {
    common::Env env;
    Caller caller;
    // Creation accepts an empty pattern, and the refusal comes from the preparation step in both
    // modes.
    auto run = makeRun(env, caller, {"", "x", regex});
    EXPECT_EQ(qz::qzxgscxinit(env, *run), qz::QZXGS_NOPATTERN);
    EXPECT_EQ(env.errors().count(), 1);
    EXPECT_EQ(env.errors().last(), qz::QZXGS_NOPATTERN);
  }
}

TEST(Qzxgs, BadRegexGivesEngineReasonThenCode) {
  common::Env env;
  Caller caller;
  auto run = makeRun(env, caller, {"a(b", "x", true});
  EXPECT_EQ(qz::qzxgscxinit(env, *run), qz::QZXGS_NOSEARCHER);
  ASSERT_EQ(env.errors().count(), 2);
  // The engine's own reason is pushed first and the general code after it, so the caller sees the
  // general code as the last error.
  const auto* reason = env.errors().entry(0);
  EXPECT_EQ(reason->code, common::searchcode::badPattern);
  ASSERT_EQ(reason->args.size(), 2u);
  EXPECT_FALSE(reason->args[0].empty());
  EXPECT_EQ(env.errors().last(), qz::QZXGS_NOSEARCHER);
  EXPECT_FALSE(run->compiled());
}

TEST(Qzxgs, FailuresStopTheObjectWithoutPuttingText) {
  const MsgCode refused = common::msgcode("tstcb", 1);
  {
    common::Env env;
    Caller caller;
    caller.objects = {"a-b"};
    caller.matchFails = refused;
    auto run = makeRun(env, caller, {"-", "x"});
    qz::qzxgscxinit(env, *run);
    // The callback's code comes back unchanged as the result of the whole run.
    EXPECT_EQ(qz::qzxgsexecute(env, *run, 0), refused);
    EXPECT_TRUE(caller.puts.empty());
    EXPECT_EQ(caller.objects[0], "a-b");
  }
  {
    common::Env env;
    Caller caller;
    // The sixty letters can be split into a and aa in a huge number of ways, and the final b makes
    // each of them fail. The engine gives up instead of trying them all. The second object would
    // match, so a single fetch proves that the run did not go on to it.
    caller.objects = {std::string(60, 'a') + "b", "aaa"};
    auto run = makeRun(env, caller, {"(a|aa)+$", "x", true});
    ASSERT_EQ(qz::qzxgscxinit(env, *run), 0u);
    EXPECT_EQ(qz::qzxgsexecute(env, *run, 0), common::searchcode::matchFailed);
    EXPECT_TRUE(caller.puts.empty());
    EXPECT_EQ(caller.gets, 1);  // the run stopped at the first object
  }
  {
    common::Env env;
    Caller caller;
    caller.objects = {"a", "b"};
    caller.getFails = refused;
    auto run = makeRun(env, caller, {"a", "x"});
    qz::qzxgscxinit(env, *run);
    EXPECT_EQ(qz::qzxgsexecute(env, *run, 0), refused);
    EXPECT_EQ(caller.gets, 1);
  }
}

TEST(Qzxgs, ExecuteWalksEveryObjectFromTheNextOne) {
  common::Env env;
  Caller caller;
  caller.objects = {"a-b", "none", "-"};
  auto run = makeRun(env, caller, {"-", "+"});
  ASSERT_EQ(qz::qzxgscxinit(env, *run), 0u);
  EXPECT_EQ(qz::qzxgsexecute(env, *run, 0), 0u);
  EXPECT_EQ(caller.objects, (std::vector<std::string>{"a+b", "none", "+"}));
  ASSERT_EQ(caller.puts.size(), 3u);
  // An object without a match is also handed back, marked as unchanged.
  EXPECT_FALSE(caller.puts[1].changed);
  // The walk ends with a null cursor, so a later execute would start again from the first object.
  EXPECT_EQ(run->object(), nullptr);
}

TEST(Qzxgs, ExecuteWithoutObjectsDoesNothing) {
  common::Env env;
  Caller caller;
  auto run = makeRun(env, caller, {"a", "b"});
  ASSERT_EQ(qz::qzxgscxinit(env, *run), 0u);
  EXPECT_EQ(qz::qzxgsexecute(env, *run, 0), 0u);  // next-object gives none at once
  EXPECT_EQ(caller.gets, 0);

  qz::qzxgsdesc none;
  // Setting the bit with an empty function removes the callback. The object added below then shows
  // that nothing is fetched even though one exists.
  none.mask = qz::QZXGS_NEXTOBJECT;
  qz::qzxgsset(env, *run, none);
  caller.objects = {"a"};
  EXPECT_EQ(qz::qzxgsexecute(env, *run, 0), 0u);   // no next-object callback
  EXPECT_EQ(qz::qzxgs1execute(env, *run, 0), 0u);  // no current object
  EXPECT_EQ(caller.gets, 0);
}

TEST(Qzxgs, PatternSetAfterPreparingWaitsForTheNextPreparation) {
  common::Env env;
  Caller caller;
  caller.objects = {"ab"};
  auto run = makeRun(env, caller, {"a", "x"});
  ASSERT_EQ(qz::qzxgscxinit(env, *run), 0u);
  qz::qzxgsdesc d;
  d.mask = qz::QZXGS_PATTERN | qz::QZXGS_OBJECT;
  d.pattern = "b";
  d.object = caller.obj(0);
  qz::qzxgsset(env, *run, d);
  // This pass still searches for a, turning ab into xb. Only after the second preparation does b
  // apply, giving xx.
  qz::qzxgs1execute(env, *run, 0);
  EXPECT_EQ(caller.objects[0], "xb");
  ASSERT_EQ(qz::qzxgscxinit(env, *run), 0u);
  qz::qzxgs1execute(env, *run, 0);
  EXPECT_EQ(caller.objects[0], "xx");
}

TEST(Qzxgs, GetGivesCopiesOfTheSettings) {
  common::Env env;
  Caller caller;
  auto run = makeRun(env, caller, {"p", "r", true, false});
  qz::qzxgsdesc d;
  d.mask = qz::QZXGS_PATTERN | qz::QZXGS_REPLACEMENT | qz::QZXGS_REGEX | qz::QZXGS_MATCHCASE |
           qz::QZXGS_MATCH;
  // Set to the opposite of the run's setting, so the check below proves that the get overwrote it.
  d.matchCase = true;
  EXPECT_EQ(qz::qzxgsget(env, *run, d), 0u);
  EXPECT_EQ(d.pattern, "p");
  EXPECT_EQ(d.replacement, "r");
  EXPECT_TRUE(d.regex);
  EXPECT_FALSE(d.matchCase);
  EXPECT_TRUE(d.match);
  std::unique_ptr<qz::qzxgs> gone = std::move(run);
  // Destroy takes the owning pointer by reference and leaves it empty.
  EXPECT_EQ(qz::qzxgsdestroy(env, gone), 0u);
  EXPECT_FALSE(gone);
}

}  // namespace

namespace {

// A start inside the text: matches before it are not found, an expression
// still sees the text before it (no "^" match mid-line), and the bytes of
// each match are there for a caller that works on bytes. A callback that
// answers QZXGS_STOP ends the object at that match, the text put back.
TEST(Qzxgs, StartAndStopBoundTheSearchOfAnObject) {
  // Starting at character 3 skips the a at 2 and finds the one at 6, which is byte 8 because two
  // letters before it take two bytes each. The dash row would have three matches, but the stop
  // answer leaves one. A start beyond the end finds nothing and is not an error.
  struct Case {
    Options o;
    std::size_t startChars, startBytes;
    MsgCode answer;
    std::vector<Caller::Match> matches;
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
  };
  // "é-a-é-a": é is two bytes, so character 3 starts at byte 4.
  const std::string text = "\xC3\xA9-a-\xC3\xA9-a";
  const Case cases[] = {
      {{"a"}, 3, 4, 0, {{6, 7}}, {{8, 9}}},
      {{"a", "", true}, 3, 4, 0, {{6, 7}}, {{8, 9}}},
      {{"a"}, 2, 3, 0, {{2, 3}, {6, 7}}, {{3, 4}, {8, 9}}},
      {{"^.", "", true}, 1, 2, 0, {}, {}},
      {{"-"}, 0, 0, qz::QZXGS_STOP, {{1, 2}}, {{2, 3}}},
      {{"a"}, 99, 99, 0, {}, {}},
  };
  for (const Case& c : cases) {
    common::Env env;
    Caller caller;
    caller.replaceAll = false;
    caller.objects = {text};
    auto run = makeRun(env, caller, c.o);
    ASSERT_EQ(qz::qzxgscxinit(env, *run), 0u);
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
    qz::qzxgsdesc d;
    // The match bit replaces the callback installed by makeRun, since this test also needs byte
    // positions and its own answer.
    d.mask = qz::QZXGS_OBJECT | qz::QZXGS_START | qz::QZXGS_MATCH;
    d.object = caller.obj(0);
    d.startChars = c.startChars;
    d.startBytes = c.startBytes;
    qz::qzxgs& r = *run;
    d.match = [&](common::Env&, qz::qzxgsobject, std::string_view, std::size_t first, std::size_t end, bool&,
                  int&) {
      caller.matches.push_back({first, end});
      // The byte positions belong to the match being reported, so they are read from the run
      // inside the callback.
      bytes.emplace_back(r.matchFirstBytes(), r.matchEndBytes());
      return c.answer;
    };
    qz::qzxgsset(env, r, d);
    // A stop answer counts as a normal end: the result is 0, the text is put back and no error is
    // pushed.
    EXPECT_EQ(qz::qzxgs1execute(env, r, 0), 0u) << c.o.pattern;
    EXPECT_EQ(caller.matches, c.matches) << c.o.pattern;
    EXPECT_EQ(bytes, c.bytes) << c.o.pattern;
    EXPECT_EQ(caller.puts.size(), 1u) << c.o.pattern;
    EXPECT_EQ(env.errors().count(), 0) << c.o.pattern;
  }
}

}  // namespace
