// The session context's properties through presence-mask descriptors.
#include <gtest/gtest.h>

#include <functional>

#include "exec/qzpxc.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpsu.h"
#include "foundation/qzxpr.h"
#include "foundation/qzpcxengine.h"
#include "session_fixture.h"
#include "units/qzpbv.h"
#include "units/qzpcb.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzpsd.h"

namespace {

using namespace qz;
using fixtures::words;

// The handle h owns the session and cx is a borrowed shortcut to it. The get helper expects
// success and returns the filled descriptor, while set returns the code, because several tests
// want a particular failure.
class Props : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    cx = h.get();
  }
  // A property is asked for by its bit in one of three mask words, and words 2 and 3 default to
  // none. Since the result is checked inside, a test for a failing get calls qzpcxget directly.
  qzpcxattrs get(std::uint32_t m1, std::uint32_t m2 = 0, std::uint32_t m3 = 0) {
    qzpcxattrs a;
    words(a, m1, m2, m3);
    EXPECT_EQ(qzpcxget(*cx, a), 0u);
    return a;
  }
  common::MsgCode set(qzpcxattrs& a) { return qzpcxset(*cx, a); }

  qzpcxhandle h;
  qzpcx* cx = nullptr;
};

TEST_F(Props, UnannouncedMaskWordsAreIgnored) {
  qzpcxattrs a;
  a.mask = {0, w2::kEngineWord, w3::kLibraryVersion};  // bit 31 of word 1 clear
  EXPECT_EQ(qzpcxget(*cx, a), 0u);
  EXPECT_EQ(a.engineWord, 0u);
  EXPECT_EQ(a.libraryVersion, 0u);
  // Bit 31 of word 1 announces word 2, and word 2 needs the same bit to announce word 3. Here word
  // 2 lacks it, so the engine word is filled in while the library version stays 0.
  a.mask = {kQzpcxMore, w2::kEngineWord, w3::kLibraryVersion};  // word 3 not announced
  EXPECT_EQ(qzpcxget(*cx, a), 0u);
  EXPECT_EQ(a.engineWord, 74u);
  EXPECT_EQ(a.libraryVersion, 0u);

  qzpcxattrs empty;
  // Word 3 has all its bits set but is not announced by word 2, so nothing is asked for. The 9
  // must survive, which shows that a get leaves unnamed slots untouched.
  empty.mask = {kQzpcxMore, 0, 0xffffffffu};
  empty.engineWord = 9;
  EXPECT_EQ(qzpcxget(*cx, empty), 0u);
  EXPECT_EQ(empty.engineWord, 9u);
}

// Every get-only and get-set object property gives the record's own object.
TEST_F(Props, ObjectPropertiesGiveTheRecordsObjects) {
  // One property per row: its bit in the proper mask word and a check on the descriptor that comes
  // back.
  struct Row {
    const char* name;
    std::uint32_t m1, m2, m3;
    std::function<bool(const qzpcxattrs&)> check;
  };
  // The checks compare addresses with the session's own members, so a copy would fail them. Rows
  // with an extra test of the pointer also demand that the object exists; those without it, such
  // as the run list, pass when both sides are null.
  std::vector<Row> rows = {
      {"run list", w1::kRunList, 0, 0, [&](auto& a) { return a.runList == cx->runList.get(); }},
      {"debug actions", w1::kDebugActions, 0, 0,
       [&](auto& a) { return a.debugActions && a.debugActions == cx->debugActions.get(); }},
      {"interpreter", w1::kInterpreter, 0, 0,
       [&](auto& a) { return a.interpreter && a.interpreter == cx->interp; }},
      {"observers", w1::kObservers, 0, 0,
       [&](auto& a) { return a.observers && a.observers == cx->observers.get(); }},
      {"search path", w1::kSearchPath, 0, 0,
       [&](auto& a) { return a.searchPath && a.searchPath == cx->searchPath.get(); }},
      {"host variables", w1::kHostVariables, 0, 0,
       [&](auto& a) { return a.hostVariables && a.hostVariables == cx->hostVariables.get(); }},
      {"suppressed", w1::kSuppressed, 0, 0, [&](auto& a) { return a.suppressed == &cx->suppressed; }},
      {"service vector", w1::kServiceVector, 0, 0,
       [&](auto& a) { return a.serviceVector && a.serviceVector == cx->serviceVector.get(); }},
      {"open", 0, w2::kAllOpen, 0, [&](auto& a) { return a.allOpen && a.allOpen->empty(); }},
      {"attached", w1::kAllAttached, 0, 0,
       [&](auto& a) { return a.allAttached && a.allAttached->empty(); }},
      {"profiler", 0, w2::kProfiler, 0,
       [&](auto& a) { return a.profilerTimers && a.profilerTimers == cx->profilerTimers.get(); }},
      {"current namespace", 0, w2::kCurrentNamespace, 0,
       [&](auto& a) { return a.currentNamespace && a.currentNamespace == cx->rootNamespace; }},
      {"root namespace", 0, w2::kRootNamespace, 0,
       [&](auto& a) { return a.rootNamespace && !a.rootNamespace->parent; }},
      {"namespaces", 0, w2::kNamespaces, 0,
       [&](auto& a) { return a.namespaces && a.namespaces->count() == 2; }},
      {"foreign libraries", 0, w2::kForeignLibraries, 0,
       [&](auto& a) { return a.foreignLibraries == cx->foreignLibraries.get(); }},
      {"machine state", 0, w2::kMachineState, 0,
       [&](auto& a) { return a.machineState && a.machineState == cx->machineState.get(); }},
      {"database node", 0, w2::kDatabaseNode, 0, [&](auto& a) { return a.databaseNode == nullptr; }},
      {"kernel sessions", 0, w2::kKernelSessions, 0,
       [&](auto& a) { return a.kernelSessions == cx->kernelSessions.get(); }},
      {"trigger runs", 0, w2::kTriggerRuns, 0,
       [&](auto& a) { return a.triggerRuns && a.triggerRuns == cx->triggerRuns.get(); }},
      {"owners' namespace", 0, w2::kOwnersNamespace, 0,
       [&](auto& a) {
         // Besides the name, the parent is checked: this namespace hangs directly below the root.
         return a.ownersNamespace && *a.ownersNamespace->name == "QNT_TBZ_OWNERS_NAMESPACES" &&
                a.ownersNamespace->parent == cx->rootNamespace;
       }},
      {"server debug sessions", 0, w2::kServerDebugSessions, 0,
       [&](auto& a) { return a.serverDebugSessions == cx->serverDebugSessions.get(); }},
      {"second host", 0, w2::kSecondHost, 0,
       [&](auto& a) { return a.secondHost == cx->defaultHost.get(); }},
      {"session list", 0, 0, w3::kSessionList,
       [&](auto& a) { return a.sessionList && a.sessionList == cx->sessionList; }},
      {"active session", 0, 0, w3::kActiveSession, [&](auto& a) { return a.activeSession == cx; }},
      {"default session", 0, 0, w3::kDefaultSession, [&](auto& a) { return a.defaultSession == cx; }},
      {"owns list", 0, 0, w3::kOwnsSessionList, [&](auto& a) { return a.ownsSessionList == 1; }},
      {"call interface", 0, 0, w3::kCallInterface, [&](auto& a) { return a.callInterface == 1; }},
      {"dbk handles", 0, 0, w3::kDbkEnv | w3::kDbkErr,
       [&](auto& a) {
         // Equality alone would also hold for two null handles, hence the separate test that
         // dbkEnv is set.
         return a.dbkEnv == cx->connection->envHandle && a.dbkErr == cx->connection->errHandle &&
                a.dbkEnv != nullptr;
       }},
      {"services", 0, 0, w3::kService | w3::kSecondService,
       [&](auto& a) { return !a.service && !a.secondService; }},
      {"torn down", 0, 0, w3::kTornDown, [&](auto& a) { return a.tornDown == 0; }},
      {"java field", 0, 0, w3::kJavaField, [&](auto& a) { return a.word98.javaField != nullptr; }},
      {"library version", 0, 0, w3::kLibraryVersion,
       [&](auto& a) { return a.libraryVersion == 0x6000000u; }},
      {"features", 0, w2::kFeatures, 0, [&](auto& a) { return a.features == 0x7F800000u; }},
      {"engine word", 0, w2::kEngineWord, 0, [&](auto& a) { return a.engineWord == 74u; }},
      {"stored-form options", w1::kStoredFormOptions, 0, 0,
       [&](auto& a) { return a.storedFormOptions == std::array<std::uint32_t, 3>{0x40000000, 0, 0}; }},
      {"tool session", w1::kToolSession, 0, 0, [&](auto& a) { return a.toolSession == 0; }},
  };
  for (const Row& r : rows) {
    // Each row gets a fresh descriptor, so a value left by an earlier row cannot make a later
    // check pass.
    qzpcxattrs a = get(r.m1, r.m2, r.m3);
    EXPECT_TRUE(r.check(a)) << r.name;
  }
}

// Flags: set to 1 and 0, read back, and the mode bit behind each.
TEST_F(Props, FlagsMapToModeBits) {
  // The member pointer lets one loop write and read whichever slot the row names. With inverted
  // set, a slot value of 1 stands for a cleared mode bit.
  struct Row {
    const char* name;
    std::uint32_t m1, m2, m3;
    int qzpcxattrs::*slot;
    std::uint32_t modeBit;
    bool inverted;
  };
  const Row rows[] = {
      {"mode 4", w1::kMode4, 0, 0, &qzpcxattrs::mode4, kQzpcxMode4, false},
      {"runs refused", w1::kRunsRefused, 0, 0, &qzpcxattrs::runsRefused, kQzpcxRunsRefused, false},
      {"clash check", 0, w2::kClashCheck, 0, &qzpcxattrs::clashCheck, kQzpcxClashCheck, false},
      {"mode 40 clear", 0, w2::kMode40Clear, 0, &qzpcxattrs::mode40Clear, kQzpcxMode40, true},
      {"mode 100", 0, w2::kMode100, 0, &qzpcxattrs::mode100, kQzpcxMode100, false},
      {"active", 0, 0, w3::kActive, &qzpcxattrs::active, kQzpcxActiveSession, false},
      {"call interface", 0, 0, w3::kCallInterface, &qzpcxattrs::callInterface,
       kQzpcxCallInterface, false},
  };
  for (const Row& r : rows) {
    // Starting with 0 and ending with 0 takes the flag through both changes, on and off, whatever
    // state the session began in.
    for (int v : {0, 1, 0}) {
      qzpcxattrs a;
      words(a, r.m1, r.m2, r.m3);
      a.*r.slot = v;
      ASSERT_EQ(set(a), 0u) << r.name;
      bool bit = (cx->mode & r.modeBit) != 0;
      // For the inverted row, mode40Clear = 1 gives v == 0 as false, so the bit must be clear, and
      // 0 demands that it is set. The other rows expect the bit to equal the value.
      EXPECT_EQ(bit, r.inverted ? v == 0 : v == 1) << r.name << " " << v;
      qzpcxattrs b = get(r.m1, r.m2, r.m3);
      EXPECT_EQ(b.*r.slot, v) << r.name;
    }
  }
}

// Leaving full mode is a one-way step. Setting 0 restricts the session and clears the whole
// feature group; setting 1 afterwards is refused and changes nothing; and 2 is no valid value,
// which has an error code of its own.
TEST_F(Props, FullModeAndFeatureGroup) {
  qzpcxattrs a;
  words(a, 0, w2::kFullMode, 0);
  a.fullMode = 0;
  ASSERT_EQ(set(a), 0u);
  EXPECT_TRUE(cx->mode & kQzpcxRestricted);
  EXPECT_EQ(cx->mode & kQzpcxFeatures, 0u);
  a.fullMode = 1;
  EXPECT_EQ(set(a), kQzpcxFullMode);
  EXPECT_TRUE(cx->mode & kQzpcxRestricted);
  EXPECT_EQ(get(0, w2::kFeatures).features, 0u);
  a.fullMode = 2;
  EXPECT_EQ(set(a), kQzpcxFullModeValue);

  qzpcxattrs f;
  words(f, 0, w2::kFeatures, 0);
  // The value read back is 0x1800000, that is the requested 0x800000 plus 0x1000000. Setting this
  // feature brings a second bit with it, so a get need not return exactly what was set.
  f.features = 0x800000;
  ASSERT_EQ(set(f), 0u);
  EXPECT_EQ(get(0, w2::kFeatures).features, 0x1800000u);

  qzpcxattrs m;
  words(m, 0, w2::kMode100, 0);
  m.mode100 = 0;
  // The complete feature group is switched on before mode 100 is set to 0. Afterwards both the
  // mode 100 bit and kQzpcxFeatureDecoding must be clear, so the one flag takes the other with it.
  f.features = kQzpcxFeatures;
  ASSERT_EQ(set(f), 0u);
  ASSERT_EQ(set(m), 0u);
  EXPECT_FALSE(cx->mode & kQzpcxMode100);
  EXPECT_FALSE(cx->mode & kQzpcxFeatureDecoding);

  qzpcxattrs bad;
  words(bad, 0, w2::kMode40Clear, 0);
  // A flag slot accepts 0 or 1. Other numbers such as 3 are rejected with kQzpcxFlagValue and not
  // treated as true.
  bad.mode40Clear = 3;
  EXPECT_EQ(set(bad), kQzpcxFlagValue);

  qzpcxattrs one;
  words(one, 0, w2::kMode80, 0);
  one.mode80 = 1;
  ASSERT_EQ(set(one), 0u);
  // Clearing this flag reports success and does nothing, so a zero result is no proof that the
  // value was taken. The get below still gives 1.
  one.mode80 = 0;
  ASSERT_EQ(set(one), 0u);
  EXPECT_EQ(get(0, w2::kMode80).mode80, 1);  // one way
}

TEST_F(Props, SetStopsAtFirstFailureKeepingWhatCameBefore) {
  qzpcxattrs a;
  // Three properties in one call, with the read-only current host between two that can be set. The
  // set applies them in its own fixed order and does not undo earlier ones when a later one fails.
  words(a, w1::kServiceVector | w1::kCurrentHost | w1::kMode4, 0, 0);
  auto fresh = qzpsdcreate(env);
  // The unique owner lets go because the session takes the vector over. That holds even though the
  // call as a whole returns an error, so freeing it here after the failure would free it twice.
  qzpsd* vector = fresh.release();
  a.serviceVector = vector;
  // The mode 4 bit is on at this point, so finding it still on afterwards shows that the set never
  // came to this value.
  a.mode4 = 0;
  EXPECT_EQ(set(a), kQzpcxReadOnly);
  EXPECT_EQ(cx->serviceVector.get(), vector);  // installed before the failure
  EXPECT_TRUE(cx->mode & kQzpcxMode4);         // later in the order: not applied

  qzpcxattrs second;
  // The second host can be read, as the table of object properties shows, but not replaced.
  words(second, 0, w2::kSecondHost, 0);
  EXPECT_EQ(set(second), kQzpcxReadOnly);
}

TEST_F(Props, TextPairs) {
  // Language name: a copy, a copy into a buffer, the length alone.
  qzpcxattrs a = get(w1::kLanguageName);
  EXPECT_EQ(a.languageName.copy, "halvec");
  EXPECT_EQ(a.languageName.length, 6u);

  char buf[4] = {'x', 'x', 'x', 'x'};
  qzpcxattrs b;
  words(b, w1::kLanguageName | w1::kLanguageNameLength, 0, 0);
  b.languageName.buffer = buf;
  ASSERT_EQ(qzpcxget(*cx, b), 0u);
  EXPECT_EQ(b.languageName.length, 4u);  // cut to the buffer
  EXPECT_EQ(std::string(buf, 4), "halv");

  // With the length bit alone the length is 6 as before, but no copy of the text is made.
  qzpcxattrs c = get(w1::kLanguageNameLength);
  EXPECT_EQ(c.languageName.length, 6u);
  EXPECT_FALSE(c.languageName.copy);

  // Session name: counted set, removed by a null text.
  qzpcxattrs s;
  // Naming the length as well makes this a counted text: of the seven characters in "WORKXYZ" the
  // first four are taken, giving "WORK".
  words(s, 0, 0, w3::kSessionName | w3::kSessionNameLength);
  s.sessionName.text = "WORKXYZ";
  s.sessionName.length = 4;
  ASSERT_EQ(set(s), 0u);
  EXPECT_EQ(get(0, 0, w3::kSessionName).sessionName.copy, "WORK");
  // Null is a real value for this property and removes the name. The length of 4 left in the
  // descriptor has no effect then.
  s.sessionName.text = nullptr;
  ASSERT_EQ(set(s), 0u);
  EXPECT_FALSE(get(0, 0, w3::kSessionName).sessionName.copy);

  // UI texts, NUL-terminated.
  qzpcxattrs u;
  // Without the length bit the text runs up to its terminator, which makes "pane" 4 characters
  // long.
  words(u, 0, 0, w3::kUiText2);
  u.uiText2.text = "pane";
  ASSERT_EQ(set(u), 0u);
  EXPECT_EQ(get(0, 0, w3::kUiText2Length).uiText2.length, 4u);
}

TEST_F(Props, UserName) {
  qzpcxattrs a;
  words(a, 0, w2::kUserName, 0);
  a.userName.text = "SCOTTISH_USER";
  ASSERT_EQ(set(a), 0u);
  // Unlike the session name, the user name is not removed by null. The call succeeds and the
  // earlier name stays, as the 13 characters read at the end confirm.
  a.userName.text = nullptr;  // a null name does nothing
  ASSERT_EQ(set(a), 0u);

  char buf[40] = {};
  qzpcxattrs b;
  words(b, 0, w2::kUserName | w2::kUserNameLength, 0);
  b.userName.buffer = buf;
  // The length works in both directions: on the way in it is the room in the buffer, on the way
  // out the number of characters written. With 5, "SCOTTISH_USER" is cut to "SCOTT"; the zeroed
  // buffer provides the terminator for the comparison.
  b.userName.length = 5;
  ASSERT_EQ(qzpcxget(*cx, b), 0u);
  EXPECT_EQ(b.userName.length, 5u);
  EXPECT_EQ(std::string(buf), "SCOTT");
  // Asked for alone, the length is that of the whole name, 13, and is not limited by the earlier
  // short read.
  EXPECT_EQ(get(0, w2::kUserNameLength).userName.length, 13u);
}

TEST_F(Props, EngineVersionComesFromTheEngine) {
  // Checked first because the version cannot be read in a session without an engine; the next test
  // covers that case.
  ASSERT_FALSE(cx->engineAbsent);
  EXPECT_EQ(get(w1::kEngineVersion).engineVersion.copy, "Halvec Engine 10.1.0");
}

TEST_F(Props, EngineVersionWithoutEngineIsReported) {
  // The engine is taken away before the session is made. Creation still succeeds, and the new
  // session has engineAbsent set.
  qzpcxsetengine(nullptr);
  auto a0 = fixtures::standardAttrs();
  qzpcxhandle bare(qzpcccreate(env, a0));
  ASSERT_TRUE(bare && bare->engineAbsent);
  qzpcxattrs a;
  // Even the length alone needs the engine, since the version text comes from there. The get
  // returns the error and also leaves it on the stack.
  words(a, w1::kEngineVersionLength, 0, 0);
  EXPECT_EQ(qzpcxget(*bare, a), kQzpcxNoEngine);
  EXPECT_EQ(env.errors().last(), kQzpcxNoEngine);
}

TEST_F(Props, CurrentHostIsNullWhileNotConnected) {
  // The record does hold a host object, so the null from the get comes from the missing
  // connection. Code that needs the object itself cannot rely on this property before logon.
  ASSERT_NE(cx->currentHost, nullptr);
  EXPECT_EQ(get(w1::kCurrentHost).currentHost, nullptr);
}

TEST_F(Props, EveryUnitListIsRebuiltInPlace) {
  qzpcxattrs a = get(w1::kAllUnits);
  ASSERT_NE(a.allUnits, nullptr);
  EXPECT_TRUE(a.allUnits->empty());
  auto* unit = reinterpret_cast<qzppu*>(&a);  // stands for a unit: the list only holds it
  cx->rootNamespace->units.append(unit);
  qzpcxattrs b = get(w1::kAllUnits);
  // The list is the same object as before, now with one unit in it. A caller who keeps the pointer
  // from an earlier get will see its contents change with the next one.
  EXPECT_EQ(b.allUnits, a.allUnits);
  EXPECT_EQ(b.allUnits->count(), 1u);
  cx->rootNamespace->units.clear();
}

TEST_F(Props, PropertyListIsMadeOnFirstRequest) {
  // Looks at the member directly, because a get would already create the list.
  EXPECT_EQ(cx->propertyList, nullptr);
  qzpcxattrs a = get(w1::kPropertyList);
  ASSERT_NE(a.propertyList, nullptr);
  // The second request must find the list made by the first; a new one per request would leave
  // earlier callers with a different object.
  EXPECT_EQ(get(w1::kPropertyList).propertyList, a.propertyList);
}

TEST_F(Props, HooksAndWordsRoundTrip) {
  int calls = 0;
  qzpcxattrs a;
  // The mask covers all three words at once, so this also checks that one call can set and return
  // properties from each of them.
  words(a, w1::kClientWord | w1::kConfirmHook | w1::kConfirmData | w1::kStoredFormOptions, w2::kHostWords | w2::kNonNative,
        w3::kLibraryVersion | w3::kTraceHook);
  a.clientWord = &calls;
  // Both hooks count in the same local variable, which lets the end of the test tell whether the
  // functions read back are the ones put in.
  a.confirmHook = [&](common::Env&, qzpcx&, common::MsgCode, std::span<const std::string_view>,
                      int& answer) {
    ++calls;
    answer = 1;
    return common::MsgCode{0};
  };
  a.confirmData = &a;
  a.storedFormOptions = {1, 2, 3};
  a.hostWords = {7, 8};
  // The value 5 comes back as 5: this property is kept as a whole word and not reduced to 0 or 1
  // as the flags are.
  a.nonNative = 5;
  a.libraryVersion = 0x7000000;
  a.word98.traceHook = [&](common::Env&, qzpcx&, int, qzpxc*) { ++calls; };
  ASSERT_EQ(set(a), 0u);
  qzpcxattrs b = get(w1::kClientWord | w1::kConfirmHook | w1::kConfirmData | w1::kStoredFormOptions,
                     w2::kHostWords | w2::kNonNative, w3::kLibraryVersion | w3::kTraceHook);
  EXPECT_EQ(b.clientWord, &calls);
  EXPECT_EQ(b.confirmData, &a);
  EXPECT_EQ(b.storedFormOptions, (std::array<std::uint32_t, 3>{1, 2, 3}));
  EXPECT_EQ(b.hostWords, (std::array<std::uintptr_t, 2>{7, 8}));
  EXPECT_EQ(b.nonNative, 5u);
  EXPECT_EQ(b.libraryVersion, 0x7000000u);
  int answer = 0;
  ASSERT_TRUE(b.confirmHook);
  // The hooks are called through the descriptor that was read back. Each adds one, giving 2 calls,
  // and the answer of 1 can come only from the confirm hook.
  b.confirmHook(env, *cx, 0, {}, answer);
  b.word98.traceHook(env, *cx, 0, nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(answer, 1);
}

TEST_F(Props, CallbackVectorCopiesNamedSlots) {
  constexpr common::MsgCode kMine = 77;
  // The generic last parameter lets one lambda fit both slots, although one takes a qzpbvattrs and
  // the other a qzpcbbuffer.
  auto mine = [](common::Env&, qzpcx&, std::uint32_t, auto&) -> common::MsgCode { return kMine; };
  qzpcbattrs in;
  in.mask = 0x100;  // slot 3
  in.bvlookup = mine;
  in.bvget = mine;  // not named: not copied
  qzpcxattrs a;
  words(a, w1::kCallbackVector, 0, 0);
  a.callbackVector = &in;
  ASSERT_EQ(set(a), 0u);
  qzpcbattrs out;
  // The bit 0x8 names bvget, the slot filled in above without its bit. Asking for it now shows
  // what the session really holds there.
  out.mask = 0x100 | 0x8;
  // For this property the caller supplies the vector and the get fills in the named slots, whereas
  // the object properties hand out the session's own pointer.
  a.callbackVector = &out;
  ASSERT_EQ(qzpcxget(*cx, a), 0u);
  ASSERT_TRUE(out.bvlookup && out.bvget);
  qzpbvattrs props;
  qzpcbbuffer buffer;
  EXPECT_EQ(out.bvlookup(env, *cx, 1, props), kMine);
  // Had the set copied bvget in spite of the missing bit, this would be 77 as well.
  EXPECT_EQ(out.bvget(env, *cx, 1, buffer), kQzpcbNoNumber);  // the session's default
}

TEST_F(Props, CurrentUnitAndStoredObjectNotifyObservers) {
  std::vector<std::uint32_t> events;
  // All event bits are subscribed to, so the comparison at the end also fails on an extra event.
  // The vector reaches the callback through the data pointer, as the lambda captures nothing.
  cx->observers->add(
      0xffffffffu,
      [](common::Env&, void* data, std::uint32_t bits, void*, void*) {
        static_cast<std::vector<std::uint32_t>*>(data)->push_back(bits);
        return common::MsgCode{0};
      },
      &events);
  qzpcxattrs a;
  // Both values keep their defaults, and naming the properties in the mask is enough to send the
  // events.
  words(a, 0, w2::kCurrentUnit | w2::kCurrentStoredObject, 0);
  ASSERT_EQ(set(a), 0u);
  // One event per property, the unit's before the stored object's, in a single set call.
  EXPECT_EQ(events, (std::vector<std::uint32_t>{0x80000, 0x4000000}));
}

// The new current unit's own observers hear 0x4000 with the unit as sender.
TEST_F(Props, CurrentUnitTellsTheUnitsObservers) {
  qzppuattrs ua;
  const std::string text = "PROCEDURE P IS BEGIN NULL; END;";
  ua.words(pa::kSource);
  // The descriptor holds a bare pointer into text, so that string must stay alive and unchanged
  // until the unit has been created.
  ua.source.text = text.c_str();
  qzppu* unit = qzppucreate(env, *cx, ua);
  ASSERT_NE(unit, nullptr);
  // The bits are collected with OR because the subscription covers all events; the check below
  // then looks for 0x4000 and tolerates others.
  struct Seen {
    std::uint32_t bits = 0;
    void* sender = nullptr;
  } seen;
  unit->observers.add(
      0xffffffffu,
      [](common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
        auto* s = static_cast<Seen*>(data);
        s->bits |= bits;
        s->sender = sender;
        return common::MsgCode{0};
      },
      &seen);
  qzpcxattrs a;
  words(a, 0, w2::kCurrentUnit, 0);
  a.currentUnit = unit;
  ASSERT_EQ(set(a), 0u);
  EXPECT_EQ(seen.bits & 0x4000u, 0x4000u);
  // The sender lets an observer tell whose event it hears; here it must be the unit and not the
  // session that was changed.
  EXPECT_EQ(seen.sender, unit);
  EXPECT_EQ(get(0, w2::kCurrentUnit).currentUnit, unit);
  // Null is accepted as a value and needs no unit to replace the old one.
  a.currentUnit = nullptr;
  ASSERT_EQ(set(a), 0u);
}

TEST_F(Props, QzptiNameIsMadeOnFirstRequestAndKept) {
  const char* first = get(0, 0, w3::kQzptiName).qzptiName;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "/QZPTI");
  // This compares the addresses, not the characters: the text is made once and the same pointer is
  // given out again.
  EXPECT_EQ(get(0, 0, w3::kQzptiName).qzptiName, first);
}

TEST_F(Props, IdsRunFromTwoToAThousandThenOne) {
  // The first id a new session gives is 2. The loop uses up the 999 ids from 2 to 1000, the next
  // call wraps round to 1, and then 2 returns, so an id is unique only within a thousand calls.
  for (unsigned i = 2; i <= 1000; ++i) ASSERT_EQ(qzpcxidgen(*cx), i);
  EXPECT_EQ(qzpcxidgen(*cx), 1u);
  EXPECT_EQ(qzpcxidgen(*cx), 2u);
}

}  // namespace

namespace {

using namespace qz;

class Services : public fixtures::SessionTest {};

TEST_F(Services, ConfirmSuppressedHookedAndAsked) {
  auto h = make();
  const common::MsgCode q = common::msgcode("qzpcx", 3);
  int asked = 0;
  h->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code,
                       std::span<const std::string_view> args, int& answer) {
    ++asked;
    // The answer is 0 only when the code and the single argument arrive unchanged, so the 0
    // expected below also proves that both were passed on.
    answer = args.size() == 1 && code == q ? 0 : 1;
    return common::MsgCode{0};
  };
  // A start value that neither the hook nor the suppressed case produces, so an answer that was
  // never written would be noticed.
  int answer = -1;
  const std::string_view arg[] = {"P1"};
  ASSERT_EQ(qzpcxconfirm(env, *h, q, arg, answer), 0u);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(asked, 1);
  // From here on the question is suppressed for this code. The hook is still installed, and the
  // unchanged count of 1 shows that it is not consulted.
  ASSERT_EQ(qzpsusuppress(env, *h, 0, q), 0u);
  ASSERT_EQ(qzpcxconfirm(env, *h, q, arg, answer), 0u);
  EXPECT_EQ(answer, 1);  // suppressed: yes without asking
  EXPECT_EQ(asked, 1);
}

TEST_F(Services, ResumeAndSuspendWithoutARun) {
  auto h = make();
  // The two calls report the same error differently: resume returns the plain number 2 and leaves
  // the full message code on the stack, while suspend returns the message code itself.
  EXPECT_EQ(qzpcxrsume(*h), 2);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzpcx", 2));
  EXPECT_EQ(qzpcxsuspend(*h), common::msgcode("qzpcx", 2));
}

}  // namespace

namespace {

using namespace qz;

class ListSets : public fixtures::SessionTest {};

TEST_F(ListSets, SessionKeepsItsOwnList) {
  auto h = make();
  // Remembered so that the test can tell filling the existing list from replacing it.
  common::List<qzpxc>* mine = h->triggerRuns.get();
  common::List<qzpxc> given;
  qzpxc* run = qzpxccreate(env, *h, {});
  given.append(run);
  qzpcxattrs a;
  fixtures::words(a, 0, w2::kTriggerRuns, 0);
  a.triggerRuns = &given;
  // The entries are taken over into the session's own list. The given list is a local variable, so
  // keeping a pointer to it would leave the session with a dead object after the test.
  ASSERT_EQ(qzpcxset(*h, a), 0u);
  EXPECT_EQ(h->triggerRuns.get(), mine);
  EXPECT_EQ(mine->count(), 1u);
  // A null list means no entries: the session's list is emptied but goes on existing, and pointers
  // to it stay usable.
  a.triggerRuns = nullptr;
  ASSERT_EQ(qzpcxset(*h, a), 0u);
  EXPECT_TRUE(mine->empty());
}

}  // namespace
