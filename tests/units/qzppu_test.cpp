/*
 * Drives units through attribute records: words() marks the properties a qzppuattrs carries or
 * asks for, create, set and get act on them, and the checks read the unit, its namespace list and
 * the message stack. The fixture supplies env, cx and helpers such as make(). Recorder hooks into
 * the observers of a unit or the session and logs event bits in order. Observer lists are given a
 * bare pointer to it, so a test unhooks it or destroys the unit before it ends. Several tests
 * follow the dependsOn links, by which the loss of one compiled form spreads to other units.
 */
#include "units/qzppu.h"

#include <gtest/gtest.h>

#include <array>

#include "core/environment.h"
#include "units/qzpbr.h"
#include "units/qzpns.h"
#include "units/qzpui.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;

// Records the events a unit's (or the session's) observers hear.
struct Recorder {
  std::vector<std::uint32_t> events;
  // Text the "editor" pushes into the unit when asked (event 1).
  std::string pending;
  // Not owned. Null means that the recorder only logs and never writes back.
  qzppu* unit = nullptr;
  static common::MsgCode hear(common::Env& env, void* data, std::uint32_t bits, void*, void*) {
    auto* r = static_cast<Recorder*>(data);
    r->events.push_back(bits);
    if (bits == kQzppuEvRead && !r->pending.empty() && r->unit) {
      // The text is taken out before the set, so a read event raised during that set finds pending
      // empty and cannot push it again. The local string also keeps text.c_str() valid until the
      // set returns.
      std::string text = std::move(r->pending);
      r->pending.clear();
      qzppuattrs a;
      a.words(pa::kSource);
      a.source.text = text.c_str();
      // A set reports a status but an observer answers with a message code, so a failed set is
      // passed on as the last message pushed.
      return qzppuset(env, *r->unit, a) == kQzppuDone ? 0 : env.errors().last();
    }
    return 0;
  }
};

TEST_F(UnitTest, CreateFromTextTakesNameAndKind) {
  qzppu* u = make("PROCEDURE proc1 IS BEGIN NULL; END;");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->kind, kQzppuProcedureBody);
  // The text spells the name in lower case; an unquoted name is stored in upper case.
  EXPECT_EQ(name(u), "PROC1");
  EXPECT_EQ(u->ns, cx->currentNamespace);
  EXPECT_TRUE(cx->currentNamespace->units.contains(u));
  // Specifications go to the front of the namespace's list.
  qzppu* spec = make("PACKAGE pk IS END;");
  EXPECT_EQ(cx->currentNamespace->units.at(0), spec);
  EXPECT_EQ(u->storedWords[0], kQzppuStoredWordDefault);
  EXPECT_EQ(u->allowedKinds, kQzppuAnyKind);
  EXPECT_FALSE(u->is(kQzppuModified));
}

TEST_F(UnitTest, TextPropertiesFollowTheTextRule) {
  qzppu* u = make("PROCEDURE p IS\nBEGIN\n\n  NULL;\nEND;");
  // Length alone: nothing copied.
  qzppuattrs a;
  a.words(pa::kSourceLength);
  ASSERT_EQ(qzppuget(env, u, a), 0u);
  EXPECT_EQ(a.source.length, u->source->size());
  EXPECT_FALSE(a.source.copy);
  // Text bit alone: a new copy; both bits: into the caller's buffer, cut.
  std::array<char, 10> buf{};
  qzppuattrs b;
  // Name and length are both asked for, so the name goes to buf; the source has only its text bit
  // and comes back as a copy the record holds.
  b.words(pa::kSource | pa::kName | pa::kNameLength);
  b.name.buffer = buf;
  ASSERT_EQ(qzppuget(env, u, b), 0u);
  EXPECT_EQ(b.source.copy, *u->source);
  EXPECT_STREQ(buf.data(), "P");
  EXPECT_EQ(b.name.length, 1u);
  // Lines: line 1 of the text, an empty line, the last line, beyond.
  struct {
    std::uint32_t n;
    const char* text;
  } lines[] = {{1, "PROCEDURE p IS"}, {3, ""}, {5, "END;"}};
  for (const auto& l : lines) {
    qzppuattrs c;
    c.words(pa::kLine);
    // An input: get reads the wanted line number, counted from 1, and gives that line's text
    // without its line break.
    c.lineNumber = l.n;
    ASSERT_EQ(qzppuget(env, u, c), 0u);
    EXPECT_EQ(c.line.copy, l.text) << l.n;
  }
  qzppuattrs d;
  d.words(pa::kLine);
  d.lineNumber = 6;
  EXPECT_EQ(qzppuget(env, u, d), kQzppuLine);
  EXPECT_EQ(top(), kQzppuLine);
}

TEST_F(UnitTest, ReadingTheSourceAsksEditorsFirst) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  Recorder editor;
  editor.unit = u;
  editor.pending = "PROCEDURE p IS BEGIN x := 1; END;";
  u->observers.add(kQzppuEvRead, Recorder::hear, &editor);
  qzppuattrs a;
  a.words(pa::kSource);
  // The get raises the read event before it copies. The editor's set therefore runs inside this
  // call, and the get returns the new text and leaves the unit modified.
  ASSERT_EQ(qzppuget(env, u, a), 0u);
  EXPECT_EQ(a.source.copy, "PROCEDURE p IS BEGIN x := 1; END;");
  EXPECT_TRUE(u->is(kQzppuModified));
  u->observers.remove(&editor);
}

TEST_F(UnitTest, SourceSetTellsObserversInOrder) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  Recorder unitWatch, sessionWatch;
  u->observers.add(0xffffffff, Recorder::hear, &unitWatch);
  cx->observers->add(0xffffffff, Recorder::hear, &sessionWatch);
  qzppuattrs a;
  a.words(pa::kSource);
  a.source.text = "FUNCTION q RETURN NUMBER IS BEGIN RETURN 1; END;";
  ASSERT_EQ(qzppuset(env, *u, a), kQzppuDone);
  EXPECT_EQ(name(u), "Q");
  EXPECT_EQ(u->kind, kQzppuFunctionBody);
  // The new text turns procedure P into function Q, so the one set raises three events: source
  // first, then name, then kind.
  EXPECT_EQ(unitWatch.events, (std::vector<std::uint32_t>{kQzppuEvSource, kQzppuEvName, kQzppuEvKind}));
  EXPECT_EQ(sessionWatch.events,
            (std::vector<std::uint32_t>{kQzpcxEvSource, kQzpcxEvName, kQzpcxEvKind}));
  // Suppressed events are not delivered for the call, and the mask comes back.
  unitWatch.events.clear();
  qzppuattrs b;
  b.words(pa::kSource | pa::kSuppressed);
  b.source.text = "FUNCTION q RETURN NUMBER IS BEGIN RETURN 2; END;";
  b.suppressed = kQzppuEvSource;
  ASSERT_EQ(qzppuset(env, *u, b), kQzppuDone);
  // Name and kind stay Q and function here, so source would be the one event, and it is
  // suppressed.
  EXPECT_TRUE(unitWatch.events.empty());
  EXPECT_EQ(u->suppressed, 0u);
  cx->observers->remove(&sessionWatch);
  u->observers.remove(&unitWatch);
}

TEST_F(UnitTest, AllowedKindsReadOnlyAndLibraryUnits) {
  qzppuattrs a;
  a.words(pa::kSource, pb::kAllowedKinds);
  a.source.text = "PACKAGE pk IS END;";
  a.allowedKinds = kQzppuPackageSpec;
  qzppu* u = qzppucreate(env, *cx, a);
  ASSERT_TRUE(u);
  qzppuattrs b;
  b.words(pa::kSource);
  b.source.text = "PROCEDURE p IS BEGIN NULL; END;";
  EXPECT_EQ(qzppuset(env, *u, b), kQzppuFailed);
  EXPECT_EQ(top(), kQzppuKindRefused);
  // A refused set changes nothing: neither the text nor the kind derived from it reaches the unit.
  EXPECT_EQ(*u->source, "PACKAGE pk IS END;");
  EXPECT_EQ(u->kind, kQzppuPackageSpec);

  // Read-only without a library: refused, unchanged.
  qzppuattrs ro;
  ro.words(0, pb::kReadOnly);
  ro.readOnly = 1;
  ASSERT_EQ(qzppuset(env, *u, ro), kQzppuDone);
  b.source.text = "PACKAGE pk IS x NUMBER; END;";
  EXPECT_EQ(qzppuset(env, *u, b), kQzppuFailed);
  EXPECT_EQ(top(), kQzppuReadOnlyUnit);
  // Read-only from a library: the first change makes it a session unit.
  auto* lib = reinterpret_cast<qzpli*>(u);  // any handle: only kept
  qzppuattrs l;
  l.words(0, pb::kLibrary);
  l.library = lib;
  ASSERT_EQ(qzppuset(env, *u, l), kQzppuDone);
  // The read-only flag from ro is still on, but with a library set the same change now goes
  // through and drops both the flag and the library link.
  ASSERT_EQ(qzppuset(env, *u, b), kQzppuDone);
  EXPECT_FALSE(u->is(kQzppuReadOnly));
  EXPECT_EQ(u->library, nullptr);
  EXPECT_TRUE(u->is(kQzppuModified));
}

TEST_F(UnitTest, LongNameInTextIsRefused) {
  qzppuattrs a;
  std::string text = "PROCEDURE " + std::string(31, 'N') + " IS BEGIN NULL; END;";
  a.words(pa::kSource);
  a.source.text = text.c_str();
  std::size_t before = cx->currentNamespace->units.count();
  EXPECT_EQ(qzppucreate(env, *cx, a), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, common::msgcode("qzpsp", 7));
  // A failed create leaves no half-made unit in the namespace.
  EXPECT_EQ(cx->currentNamespace->units.count(), before);
}

TEST_F(UnitTest, HeadOnlyPropertiesRefusedOnCopies) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppuattrs a;
  // Naming a parent asks for an edit copy of u, and a title is refused on copies. The failed
  // create must not leave openCopy set, or u would seem to have a copy open.
  a.words(pa::kParent | pa::kTitle);
  a.parent = u;
  a.title.text = "t";
  EXPECT_EQ(qzppucreate(env, *cx, a), nullptr);
  EXPECT_EQ(top(), kQzppuEditCopy);
  EXPECT_EQ(u->openCopy, nullptr);
  qzppu* copy = qzppuopen(env, *u);
  ASSERT_TRUE(copy);
  for (std::uint32_t bit : {pb::kView, pb::kLocation, pb::kExplicitName, pb::kKeep}) {
    qzppuattrs s;
    s.words(0, bit);
    s.explicitName.text = "X";
    EXPECT_EQ(qzppuset(env, *copy, s), kQzppuFailed) << bit;
    EXPECT_EQ(top(), kQzppuEditCopy);
  }
  qzppuattrs d;
  d.words(pa::kDependants);
  EXPECT_EQ(qzppuget(env, copy, d), kQzppuEditCopy);
}

TEST_F(UnitTest, PropertyTableAndFailures) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppuattrs none;
  none.words(0, pb::kNone);
  EXPECT_NE(qzppuget(env, u, none), 0u);
  qzppuattrs nul;
  EXPECT_EQ(qzppuget(env, nullptr, nul), kQzppuNull);

  qzppuattrs a;
  a.words(pa::kClientWord | pa::kKind | pa::kContext | pa::kEditDepth | pa::kModified |
              pa::kCompiled | pa::kNoClashes,
          pb::kKindWord | pb::kAllowedKinds | pb::kNamespace | pb::kStoredWords | pb::kFullName |
              pb::kLabel | pb::kCompiledUnit);
  ASSERT_EQ(qzppuget(env, u, a), 0u);
  EXPECT_EQ(a.kind, kQzppuProcedureBody);
  EXPECT_EQ(a.context, cx.get());
  EXPECT_EQ(a.editDepth, 0u);
  EXPECT_EQ(a.noClashes, 1);
  EXPECT_EQ(a.kindWord, "Procedure Body");
  EXPECT_EQ(a.allowedKinds, kQzppuAnyKind);
  EXPECT_EQ(a.ns, cx->rootNamespace);
  EXPECT_EQ(a.fullName.copy, "/\"P\"");
  // The unit was not compiled, so the label says invalid and compiledUnit below is 0.
  EXPECT_EQ(a.label.copy, "* P (invalid) - Procedure Body");
  EXPECT_EQ(a.compiledUnit, 0);
  // View record: a set destroys the previous record.
  qzppuattrs v;
  v.words(0, pb::kView);
  v.view.give = qzpuicreate(env, {kQzpuiSplit, 0, {}, {}, {}, 0, {}, 40, 0});
  ASSERT_EQ(qzppuset(env, *u, v), kQzppuDone);
  qzppuattrs v2;
  v2.words(0, pb::kView);
  v2.view.give = qzpuicreate(env, {kQzpuiLastWord, 0, {}, {}, {}, 0, {}, 0, 7});
  ASSERT_EQ(qzppuset(env, *u, v2), kQzppuDone);
  EXPECT_EQ(u->view->lastWord, 7u);
  // The second record replaces the first whole, with no merging: the split value 40 and its mask
  // bit are gone.
  EXPECT_EQ(u->view->fieldMask, kQzpuiLastWord);
}

TEST_F(UnitTest, DestroyRefusedWhileRunningAndCancelsCopies) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  // A nonzero count is enough to make the unit look running, without starting the engine; destroy
  // must then leave it in its namespace.
  u->runs = 1;
  EXPECT_EQ(qzppudestroy(env, u), kQzppuRunning);
  EXPECT_TRUE(cx->currentNamespace->units.contains(u));
  u->runs = 0;
  qzppu* c1 = qzppuopen(env, *u);
  ASSERT_TRUE(c1);
  // A copy of a copy, so the destroy below has to deal with two open levels under u.
  ASSERT_TRUE(qzppuopen(env, *c1));
  Recorder watch;
  cx->observers->add(kQzpcxEvDestroy, Recorder::hear, &watch);
  cx->currentUnit = u;
  EXPECT_EQ(qzppudestroy(env, u), 0u);
  EXPECT_FALSE(cx->currentNamespace->units.contains(u));
  EXPECT_EQ(cx->currentUnit, nullptr);
  cx->observers->remove(&watch);
}

TEST_F(UnitTest, InvalidationCascadesToDependants) {
  cx->canCompile = true;  // invalidation needs a compiler entry
  qzppu* spec = make("PACKAGE pk IS END;");
  qzppu* body = make("PACKAGE BODY pk IS END;");
  qzppu* user = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppu* other = make("PROCEDURE q IS BEGIN NULL; END;");
  for (qzppu* u : {spec, body, user, other}) {
    u->setFlag(kQzppuCompiled, true);
    u->image = {1, 2, 3};
  }
  body->dependsOn.append(spec);
  // The chain runs from user to body to spec, so user is reached only through body; other has no
  // link and must stay compiled.
  user->dependsOn.append(body);
  user->bindRefs.push_back(qzpbrcreate(env, {kQzpbrNumber, 4, 0}));
  Recorder watch;
  user->observers.add(0xffffffff, Recorder::hear, &watch);
  ASSERT_EQ(qzppuinvalidate(env, *spec, true, true), 0u);
  for (qzppu* u : {spec, body, user}) {
    EXPECT_FALSE(u->is(kQzppuCompiled));
    EXPECT_TRUE(u->is(kQzppuModified));
    EXPECT_TRUE(u->image.empty());
  }
  EXPECT_TRUE(other->is(kQzppuCompiled));
  EXPECT_TRUE(user->bindRefs.empty());
  // References and dependencies belong to the compiled form and go with it; a later compile fills
  // them in again.
  EXPECT_TRUE(user->dependsOn.empty());
  EXPECT_EQ(watch.events, (std::vector<std::uint32_t>{kQzppuEvDropState, kQzppuEvReleased,
                                                      kQzppuEvInvalid, kQzppuEvResults}));
  user->observers.remove(&watch);
}

// The reverse side of the depends-on lists counts every entry, and a unit
// that goes away leaves no pointer behind on either side.
TEST_F(UnitTest, DependsOnListsKeepTheirReverseSide) {
  qzppu* base = make("PACKAGE pk IS END;");
  qzppu* a = make("PROCEDURE a IS BEGIN NULL; END;");
  qzppu* b = make("PROCEDURE b IS BEGIN NULL; END;");
  a->dependsOn.append(base);
  a->dependsOn.append(base);
  b->dependsOn.append(base);
  b->dependsOn.append(b);  // a unit listing itself is not its own dependant
  // Unit a lists base twice but appears once among its users.
  EXPECT_EQ(base->dependsOn.users(), (std::vector<qzppu*>{a, b}));
  EXPECT_TRUE(b->dependsOn.users().empty());
  // Removes one entry, not all equal ones, so the reverse side must count them: from two entries
  // to one here, and to none after the next removal.
  EXPECT_EQ(a->dependsOn.removeItem(base), 0);
  EXPECT_TRUE(base->dependsOn.usedBy(a));  // one entry is left
  a->dependsOn.removeItem(base);
  EXPECT_FALSE(base->dependsOn.usedBy(a));
  a->dependsOn.append(b);
  // Destroying b clears both directions: its entry in a's list, and its own entry for base, which
  // leaves base without users.
  ASSERT_EQ(qzppudestroy(env, b), 0u);
  EXPECT_TRUE(a->dependsOn.empty());
  EXPECT_TRUE(base->dependsOn.users().empty());
  a->dependsOn.append(base);
  ASSERT_EQ(qzppudestroy(env, base), 0u);
  EXPECT_TRUE(a->dependsOn.empty());
}

TEST_F(UnitTest, HostVariableLossInvalidatesItsUsers) {
  cx->canCompile = true;
  qzppu* a = make("PROCEDURE a IS BEGIN NULL; END;");
  qzppu* b = make("PROCEDURE b IS BEGIN NULL; END;");
  qzppu* c = make("PROCEDURE c IS BEGIN NULL; END;");
  for (qzppu* u : {a, b, c}) {
    u->setFlag(kQzppuCompiled, true);
    u->image = {9};
  }
  a->bindRefs.push_back(qzpbrcreate(env, {kQzpbrNumber | kQzpbrMode, 2, 1}));
  b->bindRefs.push_back(qzpbrcreate(env, {kQzpbrNumber, 3, 0}));
  c->bindRefs.push_back(qzpbrcreate(env, {kQzpbrNumber, 2, 0}));
  std::array<std::uint32_t, 1> numbers{2};
  std::array<qzppu*, 1> leave{c};
  // Only a loses its form: it uses number 2. Unit b uses number 3, and c uses 2 but is on the
  // leave list.
  ASSERT_EQ(qzpbrinvalidate(env, cx.get(), numbers, leave), 0u);
  EXPECT_FALSE(a->is(kQzppuCompiled));
  EXPECT_TRUE(b->is(kQzppuCompiled));
  EXPECT_TRUE(c->is(kQzppuCompiled));
}

TEST_F(UnitTest, TextSizeAndWholeSource) {
  std::uint32_t lines = 9, col = 9;
  qzpputextsize(env, std::nullopt, lines, col);
  EXPECT_EQ(lines, 0u);
  EXPECT_EQ(col, 0u);
  qzpputextsize(env, "ab\ncdé\n\nxyz", lines, col);
  // Counts line breaks, not lines: the text has three breaks and four lines.
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(col, 3u);
  qzppuattrs a;
  a.words(pa::kSource | pa::kLeading | pa::kTrailing);
  a.leading.text = "-- head\n";
  a.source.text = "PROCEDURE p IS BEGIN NULL; END;";
  a.trailing.text = "\n-- tail";
  qzppu* u = qzppucreate(env, *cx, a);
  ASSERT_TRUE(u);
  // The three pieces are joined with nothing between them, so the line breaks must be part of the
  // leading and trailing text.
  EXPECT_EQ(qzppugsource(env, *u), "-- head\nPROCEDURE p IS BEGIN NULL; END;\n-- tail");
  EXPECT_EQ(u->kind, kQzppuProcedureBody);
}

TEST_F(UnitTest, BuiltinUnitsOnlyForRegisteredPackages) {
  qzppuattrs a;
  a.words(pa::kSource, pb::kBuiltin | pb::kExplicitName);
  a.builtin = 1;
  a.explicitName.text = "NOTBUILTIN";
  EXPECT_EQ(qzppucreate(env, *cx, a), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzppuNotBuiltin);
  env.errors().clear();
  qzppuattrs n;
  n.words(0, pb::kBuiltin);
  n.builtin = 1;
  EXPECT_EQ(qzppucreate(env, *cx, n), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzppuBuiltinNoName);
  env.errors().clear();
  qzppuattrs s;
  s.words(pa::kKind, pb::kBuiltin | pb::kExplicitName);
  s.builtin = 1;
  s.kind = kQzppuPackageSpec;
  s.explicitName.text = "STANDARD";
  qzppu* std = qzppucreate(env, *cx, s);
  ASSERT_TRUE(std);
  EXPECT_TRUE(std->is(kQzppuBuiltin));
  EXPECT_EQ(std->ns, cx->rootNamespace);
  qzppuattrs k;
  k.words(pa::kKind);
  k.kind = kQzppuPackageBody;
  // Once made, a built-in unit refuses a new kind and cannot be opened for editing.
  EXPECT_EQ(qzppuset(env, *std, k), kQzppuFailed);
  EXPECT_EQ(top(), kQzppuBuiltinRefused);
  EXPECT_EQ(qzppuopen(env, *std), nullptr);
}

TEST_F(UnitTest, PackageStateKeptWithVariableShare) {
  cx->canCompile = true;
  Recorder watch;
  // Returns how many drop-state events one destroy raises. A null share unsets the variable.
  auto destroyWith = [&](const char* share) {
    if (share) core::setEnv("QZ_VARIABLESHARE", share);
    else core::unsetEnv("QZ_VARIABLESHARE");
    qzppu* u = make("PACKAGE BODY pk IS END;");
    u->image = {1};
    u->observers.add(kQzppuEvDropState, Recorder::hear, &watch);
    watch.events.clear();
    EXPECT_EQ(qzppudestroy(env, u), 0u);
    return watch.events.size();
  };
  EXPECT_EQ(destroyWith(nullptr), 1u);
  EXPECT_EQ(destroyWith("1"), 0u);
  // The environment belongs to the whole process, so the variable is removed for the tests that
  // run after this one.
  core::unsetEnv("QZ_VARIABLESHARE");
}

}  // namespace
