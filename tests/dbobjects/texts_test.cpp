// Texts of stored objects: the Java resolver both ways, and the trigger
// words of every timing and event.
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpsoresolver.h"
#include "dbobjects/qzptrword.h"
#include "session_fixture.h"

namespace {

using qz::qzpresolver;

TEST(Resolver, FormatQuotesWhatIsNotAPlainNameAndParseReadsItBack) {
  common::Env env;
  const std::vector<qzpresolver> entries = {
      {"SCOTT", "*"}, {"PUBLIC", "com/acme/*"}, {"o\"brien", "SEL"}, {"SYS", "select"}, {"A B", "X"}};
  // Key words such as PUBLIC are quoted too.
  const std::string text = qz::qzpsofmtresolver(env, entries);
  EXPECT_EQ(text, R"((("*" SCOTT)("com/acme/*" "PUBLIC")(SEL "o""brien")("select" SYS)(X "A B")))");
  std::vector<qzpresolver> back;
  ASSERT_EQ(qz::qzpsoparseresolver(env, text, back), 0u);
  EXPECT_EQ(back, entries);
  EXPECT_EQ(qz::qzpsofmtresolver(env, {}), "()");
}

TEST(Resolver, ParseCases) {
  struct Case {
    std::string text;
    std::vector<qzpresolver> want;
    bool unbalanced;
  };
  const Case cases[] = {
      // Bare names as written; "/" joins pattern parts; "," separates freely.
      {"((com/acme/Util scott), (* public))", {{"scott", "com/acme/Util"}, {"public", "*"}}, false},
      {"(\"*\" SYS)", {}, false},  // a pair at depth 1 is not an entry
      {"", {}, false},
      // The complete pairs stay when the last parenthesis is missing.
      {"((a S1)(b S2)", {{"S1", "a"}, {"S2", "b"}}, true},
      {"((a S1)))", {{"S1", "a"}}, true},
      // A pair without its schema, or one nested in another, is no pair.
      {"((a S1)(b))", {{"S1", "a"}}, true},
      {"(((x y) z)", {}, true},
      // Any other token ends the scan where it stands.
      {"((a S1) 42 (b S2))", {{"S1", "a"}}, true},
      {"((a S1)); ((b S2))", {{"S1", "a"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    common::Env env;
    std::vector<qzpresolver> got;
    const common::MsgCode rc = qz::qzpsoparseresolver(env, c.text, got);
    EXPECT_EQ(rc, c.unbalanced ? qz::kQzpsoResolverUnbalanced : 0u);
    EXPECT_EQ(env.errors().count(), c.unbalanced ? 1 : 0);
    EXPECT_EQ(got, c.want);
  }
}

class TriggerWords : public dbobjfx::SessionTest {};

TEST_F(TriggerWords, EveryTimingAndEvent) {
  struct Row {
    bool timing;
    int code;
    const char* want;
  };
  const Row rows[] = {
      {true, 1, "Before Statement"}, {true, 2, "After Statement"}, {true, 9, "Before Each Row"},
      {true, 10, "After Each Row"},  {true, 4, "Instead Of"},      {true, 3, "Unknown"},
      {false, 1, "Insert"},          {false, 2, "Update"},         {false, 4, "Delete"},
      {false, 3, "Insert or Update"}, {false, 5, "Insert or Delete"}, {false, 6, "Update or Delete"},
      {false, 7, "Insert, Update or Delete"}, {false, 0, "Unknown"}, {false, 8, "Unknown"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(r.timing ? qz::qzptrtname(env, node(), r.code) : qz::qzptrename(env, node(), r.code), r.want);
  }
  // Kept after the first look-up; nothing is left on the error stack.
  EXPECT_EQ(node().triggerWords[5], "Insert");
  EXPECT_EQ(env.errors().count(), 0);
}

}  // namespace
