#include "units/qzppucomp.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/compile.h"
#include "foundation/qzfca.h"
#include "units/qzpbr.h"
#include "units/qzpbv.h"
#include "units/qzpmg.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "units/qzpsdfind.h"
#include "units_fixture.h"

namespace {

using namespace qz;

constexpr const char* kSpec = "PACKAGE pk IS\n  PROCEDURE inc;\nEND pk;";
constexpr const char* kBody =
    "PACKAGE BODY pk IS\n  n NUMBER := 0;\n  PROCEDURE inc IS BEGIN n := n + 1; END;\nEND pk;";
constexpr const char* kUser = "PROCEDURE p IS\nBEGIN\n  pk.inc;\nEND;";
constexpr const char* kCaller = "PROCEDURE q IS\nBEGIN\n  p;\nEND;";

class CompileTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    cx->canCompile = true;
  }
  void setText(qzppu* u, const char* text) {
    qzppuattrs a;
    a.words(pa::kSource);
    a.source.text = text;
    ASSERT_EQ(qzppuset(env, *u, a), kQzppuDone);
  }
  std::string messages(qzppu* u) {
    std::string out;
    for (const auto& m : u->messages)
      out += std::to_string(m->line) + ":" + std::to_string(m->column) + " " + std::to_string(m->number) +
             " " + m->text.value_or("") + "\n";
    return out;
  }
  bool valid(qzppu* u) { return u->is(kQzppuCompiled) && u->checked != nullptr; }
};

TEST_F(CompileTest, PackageAndUserCompileWithDependencies) {
  qzppu* spec = make(kSpec);
  qzppu* body = make(kBody);
  qzppu* user = make(kUser);
  // Compiling the user first compiles the specification it needs.
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk) << messages(user);
  EXPECT_TRUE(valid(spec));
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk) << messages(body);
  EXPECT_EQ(user->dependsOn.count(), 1u);
  EXPECT_TRUE(user->dependsOn.contains(spec));
  EXPECT_TRUE(body->dependsOn.contains(spec));
  EXPECT_NE(spec->specSignature, 0u);
  EXPECT_EQ(qzppurdon(env, *cx, *spec, false), (std::vector<qzppu*>{body, user}));
  EXPECT_EQ(qzppusort(env, {body, user, spec}), (std::vector<qzppu*>{spec, body, user}));
  EXPECT_EQ(cx->unitBeingCompiled, nullptr);
}

TEST_F(CompileTest, ErrorsAreKeptAsMessagesOnTheUnit) {
  qzppu* bad = make("PROCEDURE bad IS\nBEGIN\n  nosuch.thing;\nEND;");
  EXPECT_EQ(qzppucompile(env, *bad), kQzppuCompileErrors);
  ASSERT_FALSE(bad->messages.empty());
  EXPECT_EQ(bad->messages.front()->line, 3u) << messages(bad);
  EXPECT_TRUE(bad->is(kQzppuCompiled));
  EXPECT_EQ(bad->checked, nullptr);
  EXPECT_EQ(env.errors().count(), 0u);
  // A correct text compiles and its old messages are gone.
  setText(bad, "PROCEDURE bad IS\nBEGIN\n  NULL;\nEND;");
  EXPECT_EQ(qzppucompile(env, *bad), kQzppuCompileOk) << messages(bad);
  EXPECT_EQ(unitsfx::compileProblems(*bad), 0u);
}

TEST_F(CompileTest, MessagesLandInTheirPiece) {
  qzppu* u = make("PROCEDURE m IS BEGIN NULL; END;");
  u->leading = "-- one\n";
  u->trailing = "\n-- end";
  struct Case {
    std::uint32_t line, column;
    std::uint32_t piece, outLine, outColumn;
  } cases[] = {
      {1, 3, kQzpmgLeading, 1, 3},
      {2, 5, kQzpmgMain, 1, 5},
      {3, 2, kQzpmgTrailing, 2, 2},
  };
  for (const Case& c : cases) {
    u->messages.clear();
    ASSERT_EQ(qzppucmsg(env, *u, 103, 1, c.line, c.column, "x"), 0u);
    ASSERT_EQ(u->messages.size(), 1u);
    EXPECT_EQ(u->messages[0]->piece, c.piece) << c.line;
    EXPECT_EQ(u->messages[0]->line, c.outLine) << c.line;
    EXPECT_EQ(u->messages[0]->column, c.outColumn) << c.line;
  }
  // After a message marked as the end, a message numbered 0 is dropped.
  ASSERT_EQ(qzppucmsg(env, *u, 900, 0x7fffffff, 1, 1, "stop"), 0u);
  ASSERT_EQ(qzppucmsg(env, *u, 0, 0, 1, 1, "more"), 0u);
  EXPECT_EQ(u->messages.size(), 2u);
}

// The users keep their form; the specification's own body, whose code
// stands on the earlier declarations, compiles again.
TEST_F(CompileTest, UnchangedSpecificationInvalidatesOnlyItsBody) {
  qzppu* spec = make(kSpec);
  qzppu* body = make(kBody);
  qzppu* user = make(kUser);
  qzppu* caller = make(kCaller);
  for (qzppu* u : {spec, body, user, caller}) ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  const std::uint64_t signature = spec->specSignature;
  // A plain recompile, also after the unit lost its form first (as the
  // prompt's COMPILE does).
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  for (qzppu* u : {user, caller}) EXPECT_TRUE(valid(u));
  EXPECT_FALSE(body->is(kQzppuCompiled));
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk) << messages(body);
  ASSERT_EQ(qzppuinvalidate(env, *spec, false, false), 0u);
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  for (qzppu* u : {user, caller}) EXPECT_TRUE(valid(u));
  EXPECT_FALSE(body->is(kQzppuCompiled));
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk) << messages(body);
  // An edit where layout and comments change, the declarations do not.
  qzppu* copy = qzppuopen(env, *spec);
  ASSERT_TRUE(copy);
  setText(copy, "PACKAGE pk IS\n  -- counting\n  PROCEDURE   inc;\nEND pk;");
  ASSERT_EQ(qzppucompile(env, *copy), kQzppuCompileOk) << messages(copy);
  for (qzppu* u : {spec, body, user, caller}) EXPECT_TRUE(valid(u));  // the parent keeps its form
  ASSERT_EQ(qzppuapply(env, *copy), kQzppuDone);
  EXPECT_EQ(spec->specSignature, signature);
  EXPECT_TRUE(valid(spec));
  for (qzppu* u : {user, caller}) EXPECT_TRUE(valid(u));
  EXPECT_FALSE(body->is(kQzppuCompiled));
  ASSERT_EQ(qzppucancel(env, *copy), 0u);
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk) << messages(body);
  // A body recompiled with a change leaves the users alone.
  copy = qzppuopen(env, *body);
  setText(copy, "PACKAGE BODY pk IS\n  n NUMBER := 1;\n  PROCEDURE inc IS BEGIN n := n + 2; END;\nEND pk;");
  ASSERT_EQ(qzppucompile(env, *copy), kQzppuCompileOk) << messages(copy);
  ASSERT_EQ(qzppuapply(env, *copy), kQzppuDone);
  for (qzppu* u : {spec, user, caller}) EXPECT_TRUE(valid(u));
}

TEST_F(CompileTest, ChangedSpecificationThroughAnEditInvalidatesDependants) {
  qzppu* spec = make(kSpec);
  qzppu* user = make(kUser);
  qzppu* caller = make(kCaller);
  for (qzppu* u : {spec, user, caller}) ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  qzppu* copy = qzppuopen(env, *spec);
  setText(copy, "PACKAGE pk IS\n  PROCEDURE inc(step NUMBER := 1);\nEND pk;");
  ASSERT_EQ(qzppucompile(env, *copy), kQzppuCompileOk) << messages(copy);
  ASSERT_EQ(qzppuapply(env, *copy), kQzppuDone);
  EXPECT_TRUE(valid(spec));
  for (qzppu* u : {user, caller}) EXPECT_FALSE(u->is(kQzppuCompiled));
}

TEST_F(CompileTest, ChangedSpecificationInvalidatesEveryDependantTransitively) {
  qzppu* spec = make(kSpec);
  qzppu* body = make(kBody);
  qzppu* user = make(kUser);
  qzppu* caller = make(kCaller);
  qzppu* unrelated = make("PROCEDURE r IS BEGIN NULL; END;");
  for (qzppu* u : {spec, body, user, caller, unrelated})
    ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  EXPECT_TRUE(caller->dependsOn.contains(user));
  setText(spec, "PACKAGE pk IS\n  PROCEDURE inc;\n  PROCEDURE dec;\nEND pk;");
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk) << messages(spec);
  EXPECT_TRUE(valid(spec));
  for (qzppu* u : {body, user, caller}) {
    EXPECT_FALSE(u->is(kQzppuCompiled));
    EXPECT_EQ(u->checked, nullptr);
  }
  EXPECT_TRUE(valid(unrelated));
  // The body no longer matches its specification; the user still compiles.
  EXPECT_EQ(qzppucompile(env, *body), kQzppuCompileErrors);
  EXPECT_EQ(qzppucompile(env, *user), kQzppuCompileOk) << messages(user);
}

TEST_F(CompileTest, SpecificationWithErrorsInvalidatesItsDependants) {
  qzppu* spec = make(kSpec);
  qzppu* user = make(kUser);
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk) << messages(user);
  setText(spec, "PACKAGE pk IS\n  PROCEDURE inc(x nosuchtype);\nEND pk;");
  EXPECT_EQ(qzppucompile(env, *spec), kQzppuCompileErrors);
  EXPECT_FALSE(user->is(kQzppuCompiled));
  // The user cannot use a specification with errors: the specification
  // says so among its messages, and the user's compile ends there (the
  // engine's 6540) rather than reporting a name it does not know.
  EXPECT_EQ(qzppucompile(env, *user), kQzppuCompileFailed);
  ASSERT_FALSE(spec->messages.empty());
  EXPECT_EQ(spec->messages.back()->text.value_or(""), "Package Spec PK did not compile.");
  // The engine's 6540 is shown and says why; the vague qzfca 1 does not follow it.
  EXPECT_NE(top(), kQzfcaKernel);
  for (const auto& m : user->messages) EXPECT_EQ(m->text.value_or("").find("no declaration found"), std::string::npos);
  env.errors().clear();
}

TEST_F(CompileTest, RefusalsAndQuestions) {
  qzppu* u = make("PROCEDURE big IS BEGIN NULL; END;");
  cx->canCompile = false;
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileFailed);
  EXPECT_EQ(top(), kQzppuNoCompiler);
  cx->canCompile = true;
  env.errors().clear();
  // Over the large-source limit the user is asked; no cancels.
  u->source = "PROCEDURE big IS BEGIN NULL; END;" + std::string(kQzppuLargeSource, ' ');
  cx->largeSourceConfirm = 1;
  int asked = 0;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view>, int& yes) {
    ++asked;
    EXPECT_EQ(code, kQzppuAskLarge);
    yes = 0;
    return common::MsgCode{0};
  };
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileCancelled);
  EXPECT_EQ(asked, 1);
  u->source = "PROCEDURE big IS BEGIN NULL; END;";
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileOk);
  EXPECT_EQ(asked, 1);
  // The limit counts characters, not bytes: two-byte letters up to the limit pass unasked.
  std::string wide = "PROCEDURE big IS BEGIN NULL; END; -- ";
  for (std::size_t i = wide.size(); i < kQzppuLargeSource; ++i) wide += "\xC3\xA9";
  u->source = wide;
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileOk);
  EXPECT_EQ(asked, 1);
  u->runs = 1;
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileFailed);
  EXPECT_EQ(top(), kQzppuRunning);
  u->runs = 0;
  env.errors().clear();
  // Nothing to compile: never handed to the compiler, left with errors.
  u->source = "";
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileErrors);
  EXPECT_EQ(top(), kQzpluEmptySource);
  EXPECT_TRUE(u->is(kQzppuCompiled));
  EXPECT_EQ(u->checked, nullptr);
  EXPECT_TRUE(u->messages.empty());
}

// Which units count as dependants must follow every change of a unit's
// dependencies: a recompile that moves them, a destroyed unit on either
// side, an edit copy, a dependant in another namespace.
TEST_F(CompileTest, DependantsFollowRecompilesDropsAndNamespaces) {
  constexpr const char* kOther = "PACKAGE other IS\n  PROCEDURE inc;\nEND other;";
  constexpr const char* kOtherUser = "PROCEDURE p IS\nBEGIN\n  other.inc;\nEND;";
  qzpnsattrs na{kQzpnsName | kQzpnsParent, "LIB_002", 0, cx->rootNamespace};
  qzpns* lib = qzpnscreate(env, *cx, na);
  qzppu* spec = make(kSpec);
  qzppu* other = make(kOther);
  qzppu* user = make(kUser, lib);
  qzppu* caller = make(kCaller, lib);
  for (qzppu* u : {spec, other, user, caller}) ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  EXPECT_EQ(qzppurdon(env, *cx, *spec, true), (std::vector<qzppu*>{user}));
  auto changeSpec = [&](qzppu* u, const char* text) {
    setText(u, text);
    ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  };

  // The user moves to the other package: only that one invalidates it now.
  setText(user, kOtherUser);
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk) << messages(user);
  ASSERT_EQ(qzppucompile(env, *caller), kQzppuCompileOk) << messages(caller);
  EXPECT_TRUE(qzppurdon(env, *cx, *spec, true).empty());
  EXPECT_EQ(qzppurdon(env, *cx, *other, true), (std::vector<qzppu*>{user}));
  changeSpec(spec, "PACKAGE pk IS\n  PROCEDURE inc;\n  PROCEDURE dec;\nEND pk;");
  EXPECT_TRUE(valid(user));
  changeSpec(other, "PACKAGE other IS\n  PROCEDURE inc;\n  PROCEDURE dec;\nEND other;");
  EXPECT_FALSE(user->is(kQzppuCompiled));
  EXPECT_FALSE(caller->is(kQzppuCompiled));

  // An edit copy compiled against the package is a dependant while open.
  for (qzppu* u : {user, caller}) ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  qzppu* copy = qzppuopen(env, *user);
  ASSERT_TRUE(copy);
  EXPECT_EQ(qzppurdon(env, *cx, *other, true), (std::vector<qzppu*>{user, copy}));
  EXPECT_EQ(qzppurdon(env, *cx, *other, false), (std::vector<qzppu*>{user}));
  ASSERT_EQ(qzppucancel(env, *copy), 0u);
  EXPECT_EQ(qzppurdon(env, *cx, *other, true), (std::vector<qzppu*>{user}));

  // A destroyed dependant leaves the list; a destroyed base takes the
  // compiled forms of its dependants, and of theirs, with it.
  ASSERT_EQ(qzppudestroy(env, caller), 0u);
  EXPECT_TRUE(qzppurdon(env, *cx, *user, true).empty());
  qzppu* caller2 = make(kCaller, lib);
  ASSERT_EQ(qzppucompile(env, *caller2), kQzppuCompileOk) << messages(caller2);
  EXPECT_EQ(qzppurdon(env, *cx, *user, true), (std::vector<qzppu*>{caller2}));
  ASSERT_EQ(qzppudestroy(env, other), 0u);
  EXPECT_FALSE(user->is(kQzppuCompiled));
  EXPECT_FALSE(caller2->is(kQzppuCompiled));
  EXPECT_TRUE(valid(spec));
}

// An observer may destroy a unit that is still waiting in the cascade.
TEST_F(CompileTest, CascadeSkipsAUnitDestroyedOnTheWay) {
  qzppu* spec = make(kSpec);
  qzppu* body = make(kBody);
  qzppu* user = make(kUser);
  for (qzppu* u : {spec, body, user}) ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk) << messages(u);
  ASSERT_EQ(qzppurdon(env, *cx, *spec, true), (std::vector<qzppu*>{body, user}));
  struct Killer {
    qzppu* victim;
    static common::MsgCode hear(common::Env& env, void* data, std::uint32_t bits, void*, void*) {
      auto* k = static_cast<Killer*>(data);
      if (bits == kQzppuEvInvalid && k->victim) return qzppudestroy(env, std::exchange(k->victim, nullptr));
      return 0;
    }
  } killer{user};
  body->observers.add(kQzppuEvInvalid, Killer::hear, &killer);
  ASSERT_EQ(qzppuinvalidate(env, *spec, true, true), 0u);
  EXPECT_EQ(killer.victim, nullptr);
  EXPECT_FALSE(body->is(kQzppuCompiled));
  EXPECT_EQ(cx->currentNamespace->units.count(), 2u);
  body->observers.remove(&killer);
}

TEST_F(CompileTest, ResolverFollowsTheCurrentNamespaceAndItsParents) {
  qzpnsattrs a{kQzpnsName | kQzpnsParent, "LIB_001", 0, cx->rootNamespace};
  qzpns* lib = qzpnscreate(env, *cx, a);
  qzppu* spec = make(kSpec);  // in the root
  qzppu* user = make(kUser, lib);
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk) << messages(user);
  EXPECT_TRUE(user->dependsOn.contains(spec));
  EXPECT_EQ(cx->currentNamespace, cx->rootNamespace);  // restored after the compile
  ASSERT_EQ(qzpnscurrent(env, lib), 0u);
  EXPECT_EQ(qzpsdfindpu(env, *cx, "/LIB_001/PK", 0x200), spec);
  EXPECT_EQ(qzpsdresolve(env, *cx, "pk", 0x200), "pk");  // names as the engine gives them
  EXPECT_EQ(qzpsdresolve(env, *cx, "PK", 0x200), "/PK");
  EXPECT_EQ(qzpsdresolve(env, *cx, "P", 0x200), "/LIB_001/P");
  cx->mode |= kQzpcxTornDown;
  EXPECT_EQ(qzpsdfindpu(env, *cx, "PK", 0x200), nullptr);
  cx->mode &= ~kQzpcxTornDown;
}

}  // namespace

namespace {

using namespace qz;

class HostCompileTest : public unitsfx::UnitTest {};

TEST_F(HostCompileTest, HostVariablesBecomeBindReferences) {
  cx->canCompile = true;
  qzpbvattrs va;
  va.mask = kQzpbvName | kQzpbvType;
  va.name.text = "NUM";
  va.datatype = kQzpbvNumber;
  std::uint32_t number = 0;
  ASSERT_TRUE(qzpbvcreate(env, cx.get(), va, number));
  qzppu* u = make("PROCEDURE h IS BEGIN :num := :num + 1; END;");
  ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk);
  ASSERT_EQ(u->bindRefs.size(), 1u);
  EXPECT_EQ(u->bindRefs[0]->number, number);
  // Losing the variable invalidates its user.
  ASSERT_EQ(qzpbvdestroy(env, cx.get(), qzpbvlookup(env, cx.get(), number)), 0u);
  EXPECT_FALSE(u->is(kQzppuCompiled));
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileErrors);
}

}  // namespace
