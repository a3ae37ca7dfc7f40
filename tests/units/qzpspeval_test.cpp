/*
 * Checks what happens when unit text is evaluated in a session or loaded from a source file: named
 * units are created or replaced, while blocks leave no unit behind. The results seen here are 0
 * for success, 1 for text that compiled with errors, 2 for a failure and 3 when the user declines.
 * Questions to the user go through the session's confirm hook, which the fixture replaces with one
 * that records each question and gives a preset answer.
 */
#include "units/qzpspeval.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "foundation/sqzfi.h"
#include "units/qzppa.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppulookup.h"
#include "units_fixture.h"

namespace {

using namespace qz;

// Each eval overwrites unit, so a test that needs an earlier unit keeps its own pointer. The hook
// reads answer when it is called, so a test can change it between evaluations.
class EvalTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    cx->canCompile = true;
    cx->confirmHook = [this](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view> args,
                             int& yes) {
      asked.push_back(code);
      // The arguments arrive as views, so they are copied into strings to be read after the call.
      lastArgs.assign(args.begin(), args.end());
      yes = answer;
      return common::MsgCode{0};
    };
  }
  int eval(std::string_view text) { return qzpspeval(env, *cx, text, unit, suspended); }
  std::size_t unitCount() { return cx->currentNamespace->units.count(); }

  std::vector<common::MsgCode> asked;
  std::vector<std::string> lastArgs;
  int answer = 1;
  qzppu* unit = nullptr;
  int suspended = 0;
};

TEST_F(EvalTest, NamedUnitsAreCreatedAndReplacedAfterAsking) {
  ASSERT_EQ(eval("PROCEDURE p IS BEGIN NULL; END;"), 0);
  ASSERT_TRUE(unit);
  qzppu* first = unit;
  EXPECT_TRUE(first->checked);
  EXPECT_TRUE(asked.empty());
  // Typed again: asked, and no leaves the old unit.
  answer = 0;
  EXPECT_EQ(eval("PROCEDURE p IS x NUMBER; BEGIN NULL; END;"), 3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], kQzpspAskReplace);
  EXPECT_EQ(lastArgs.back(), "P");
  EXPECT_EQ(*first->source, "PROCEDURE p IS BEGIN NULL; END;");
  // Yes replaces the text of the same unit.
  answer = 1;
  EXPECT_EQ(eval("PROCEDURE p IS x NUMBER; BEGIN NULL; END;"), 0);
  // The unit object itself survives the replacement, so pointers to it stay valid; just its text
  // changes.
  EXPECT_EQ(unit, first);
  EXPECT_EQ(*first->source, "PROCEDURE p IS x NUMBER; BEGIN NULL; END;");
  EXPECT_EQ(first->openCopy, nullptr);
  // A replacement with errors keeps its text, with its messages.
  EXPECT_EQ(eval("PROCEDURE p IS BEGIN nosuch; END;"), 1);
  EXPECT_EQ(*first->source, "PROCEDURE p IS BEGIN nosuch; END;");
  EXPECT_EQ(first->openCopy, nullptr);
  EXPECT_EQ(unitCount(), 1u);
}

TEST_F(EvalTest, SubprogramSpecificationAndBodyFindEachOther) {
  ASSERT_EQ(eval("FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;"), 0);
  answer = 0;
  // The specification meets the existing body of the same name and counts as its replacement, so
  // it is asked about and, with the answer no, declined.
  EXPECT_EQ(eval("FUNCTION f RETURN NUMBER;"), 3);
  EXPECT_EQ(asked.size(), 1u);
  // A package specification is not a function: not asked to replace it
  // (only whether to go on although the names clash).
  answer = 1;
  EXPECT_EQ(eval("PACKAGE f IS END;"), 0);
  // Starts at 1 to pass over the question already recorded for the function specification.
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_NE(asked[i], kQzpspAskReplace);
}

TEST_F(EvalTest, BlocksAndBadNames) {
  const std::size_t before = unitCount();
  EXPECT_EQ(eval("BEGIN nosuch; END;"), 1);
  EXPECT_EQ(unit, nullptr);
  EXPECT_EQ(unitCount(), before);
  // A block that compiles cannot be run in a session without an engine.
  EXPECT_EQ(eval("BEGIN NULL; END;"), 2);
  EXPECT_EQ(top(), kQzpcxNoEngine);
  EXPECT_EQ(unitCount(), before);
  // The name has 31 characters, one more than a name may have, and no unit is left behind.
  EXPECT_EQ(eval("PROCEDURE a234567890123456789012345678901 IS BEGIN NULL; END;"), 2);
  EXPECT_EQ(unitCount(), before);
}

TEST_F(EvalTest, ReplacingADependencyStubInvalidatesItsUsers) {
  ASSERT_EQ(eval("PROCEDURE user1 IS BEGIN NULL; END;"), 0);
  qzppu* user = unit;
  qzppu* stub = make("PROCEDURE tab IS BEGIN NULL; END;");
  ASSERT_TRUE(stub);
  stub->setFlag(kQzppuDependencyStub, true);
  // The link is made by hand because the text of user1 never mentions tab; through it the
  // replacement reaches user1 and clears its compiled flag.
  user->depDependsOn.append(stub);
  EXPECT_EQ(eval("PROCEDURE tab IS BEGIN NULL; END;"), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], kQzpspAskReplaceStub);
  EXPECT_FALSE(user->is(kQzppuCompiled));
  ASSERT_TRUE(unit);
  EXPECT_FALSE(unit->is(kQzppuDependencyStub));
  // The two are user1 and the new TAB, so the stub does not remain beside its replacement.
  EXPECT_EQ(unitCount(), 2u);
  EXPECT_EQ(qzppufind(env, *cx, "TAB", kQzppuAnyKind), unit);
}

TEST_F(EvalTest, SourceFilesAreFoundAlongTheSearchPathAndReadWhole) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the X characters in place, so the path is taken from t
  // after the call.
  std::string t = (fs::temp_directory_path() / "qzpspf-XXXXXX").string();
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  const fs::path dir = t;
  cx->searchPath = sqzfiparsepath(env, dir.string());
  ASSERT_TRUE(cx->searchPath);
  // Longer than any first buffer, with a line longer still.
  std::string text = "PROCEDURE big IS\n  x VARCHAR2(4000) := '" + std::string(3000, 'x') + "';\nBEGIN\n";
  // These lines add 200 times 10 characters to the literal of 3000, so the text passes 5000.
  for (int i = 0; i < 200; ++i) text += "  x := x;\n";
  text += "END;";
  std::ofstream(dir / "big.hvs") << text << "\n";
  EXPECT_EQ(qzpspfload(env, *cx, "big", unit, suspended), 0u);
  ASSERT_TRUE(unit);
  // The file ends with one more newline than text, and the loaded source comes without it.
  EXPECT_EQ(unit->source, text);
  EXPECT_EQ(qzppugname(env, *cx, *unit), "BIG");
  // Not found along the path; a directory is not a source file.
  EXPECT_EQ(qzpspfload(env, *cx, "nosuch", unit, suspended), kQzppaNotFound);
  // The earlier load left BIG in unit, so null here shows that a failed load resets it.
  EXPECT_EQ(unit, nullptr);
  env.errors().clear();
  fs::create_directory(dir / "dir.hvs");
  EXPECT_EQ(qzpspfload(env, *cx, "dir", unit, suspended), kQzppaNotFound);
  env.errors().clear();
  fs::remove_all(dir);
}

}  // namespace
