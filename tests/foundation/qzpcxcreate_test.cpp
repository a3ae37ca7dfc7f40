// Creating session contexts in order, releasing everything on a failure, and
// tearing them down to the end.
#include <gtest/gtest.h>

#include "exec/qzpxc.h"
#include "fixtures.h"
#include "foundation/qzpcl.h"
#include "interp/qziin.h"
#include "packages/qzpjv.h"
#include "foundation/qzpoc.h"
#include "session_fixture.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace {

using namespace qz;
using fixtures::standardAttrs;
using fixtures::words;

class Create : public fixtures::SessionTest {};

TEST_F(Create, DefaultsOfAFirstSession) {
  // Removed first, so that the TRUE read back below can only come from creating the session.
  core::unsetEnv("HALVEC_DEBUG");
  auto h = make();
  qzpcx& cx = *h;
  // The whole mode word is compared for equality, so a new default bit has to be added here, and
  // one bit too many fails as surely as one missing.
  const std::uint32_t expected = kQzpcxMode4 | kQzpcxClashCheck | kQzpcxMode40 | kQzpcxMode100 |
                                 kQzpcxOwnsSessionList | kQzpcxActiveSession |
                                 kQzpcxCallInterface | kQzpcxFeatures;
  EXPECT_EQ(cx.mode, expected);
  EXPECT_EQ(cx.engineWord, 74u);
  EXPECT_EQ(*cx.languageName, "halvec");
  EXPECT_EQ(*cx.nameText, "Z");
  EXPECT_EQ(cx.unitNamePattern, "PU_%03u");
  EXPECT_EQ(cx.libraryVersion, 0x6000000u);
  EXPECT_EQ(cx.hostMode, 1);
  EXPECT_EQ(*cx.sessionName, "DEFAULT");
  EXPECT_FALSE(cx.engineAbsent);
  EXPECT_TRUE(cx.canCompile);
  ASSERT_NE(cx.instance, nullptr);
  ASSERT_EQ(cx.builtinRows->size(), 1u);
  EXPECT_EQ((*cx.builtinRows)[0].name, "STANDARD");
  // Before a logon the current host is the default one, compared here by address.
  EXPECT_EQ(cx.currentHost, cx.defaultHost.get());
  EXPECT_EQ(cx.namespaces->count(), 2u);
  ASSERT_EQ(cx.searchPath->count(), 1u);  // HALVEC_PATH unset: the current directory
  EXPECT_EQ(cx.searchPath->locations()[0]->name, "");
  EXPECT_EQ(core::getEnv("HALVEC_DEBUG"), "TRUE");
  EXPECT_EQ(cx.java->owner, &cx);
  ASSERT_NE(cx.interp, nullptr);
  EXPECT_EQ(cx.interpreter, static_cast<MessageSink*>(cx.interp));
}

TEST_F(Create, DescriptorValuesAndSearchPathText) {
  auto a = standardAttrs();
  // kBuiltins is named again next to the new attributes because a descriptor that does not offer
  // the built-in rows is refused with kQzpcxNoBuiltins.
  words(a, w1::kBuiltins | w1::kLanguageName, w2::kEngineWord | w2::kSearchPathText |
            w2::kConnectString, w3::kSessionName | w3::kLibraryVersion);
  a.languageName.text = "halvec2";
  a.engineWord = 64;
  a.searchPathText = "/lib/a;/lib/b";
  a.connectString.text = "scott/s3cr3t@prod";
  a.sessionName.text = "OTHER";
  a.libraryVersion = 0x7000000;
  qzpcxhandle h(qzpcccreate(env, a));
  ASSERT_TRUE(h);
  EXPECT_EQ(*h->languageName, "halvec2");
  EXPECT_EQ(h->engineWord, 64u);
  EXPECT_EQ(h->searchPath->count(), 2u);
  // The password between the slash and the at sign is dropped from the string the session keeps,
  // so it cannot be read back from this field.
  EXPECT_EQ(*h->connectString, "scott@prod");
  EXPECT_EQ(*h->sessionName, "DEFAULT");  // a family's first session is always DEFAULT
  EXPECT_EQ(h->libraryVersion, 0x7000000u);
}

TEST_F(Create, BuiltinPackagesMustIncludeStandard) {
  qzpcxattrs none;
  EXPECT_EQ(qzpcccreate(env, none), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpcxNoBuiltins);

  // One row has the right name and owner but is a body, the other is a specification under another
  // name. Both must be refused, so neither the name nor the kind is enough alone.
  const qzpbuattr wrongKind{0, "STANDARD", 0, "SYS", kQzpbuBody, nullptr, nullptr};
  const qzpbuattr other{0, "TEXT_IO", 0, "", kQzpbuSpec, nullptr, nullptr};
  for (const qzpbuattr* p : {&wrongKind, &other}) {
    auto a = standardAttrs();
    a.builtins = p;
    env.errors().clear();
    EXPECT_EQ(qzpcccreate(env, a), nullptr);
    EXPECT_EQ(env.errors().last(), kQzpcxNoStandard);
  }
  const qzpbuattr x{0, "X$STANDARD", 0, "SYS", kQzpbuSpec, nullptr, nullptr};
  auto a = standardAttrs();
  a.builtins = &x;
  qzpcxhandle h(qzpcccreate(env, a));
  EXPECT_TRUE(h);
}

// A built-in package that asks for a program unit gets one, in the root
// namespace and marked built-in; one without an image does not.
TEST_F(Create, BuiltinPackagesThatAskForAUnitGetOne) {
  static const int image = 0;
  const qzpbuattr rows[] = {
      {0, "STANDARD", 0, "SYS", kQzpbuSpec, nullptr, nullptr},
      {kQzpbuMakeUnit, "TEXT_IO", 0, "", kQzpbuSpec, nullptr, &image},
      {kQzpbuMakeUnit, "NO_IMAGE", 0, "", kQzpbuSpec, nullptr, nullptr},
  };
  auto a = standardAttrs();
  a.builtins = rows;
  a.builtinCount = 3;
  qzpcxhandle h(qzpcccreate(env, a));
  ASSERT_TRUE(h) << env.errors().last();
  std::vector<std::string> names;
  for (qzppu* u : h->rootNamespace->units) {
    names.push_back(u->explicitName.value_or(""));
    EXPECT_TRUE(u->is(kQzppuBuiltin));
    EXPECT_EQ(u->kind, kQzppuPackageSpec);
  }
  // STANDARD is missing from the list because its flag word is 0, and NO_IMAGE because its image
  // is null; of the three rows only TEXT_IO has both the flag and an image.
  EXPECT_EQ(names, std::vector<std::string>{"TEXT_IO"});

  // Released again when a later step fails.
  qzpcxsetfaulthook([](qzpcxstep s) { return s == qzpcxstep::Java ? common::msgcode("qzpcx", 1) : 0; });
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
}

TEST_F(Create, CurrentHostInDescriptorIsRefused) {
  auto a = standardAttrs();
  // The mask bit alone brings the refusal: no host is put into the descriptor, yet creation ends
  // with kQzpcxReadOnly.
  a.mask[0] |= w1::kCurrentHost;
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpcxReadOnly);
  EXPECT_EQ(qzpcxfindctx(), nullptr);
}

TEST_F(Create, JavaVmWithoutAWayToStartItFails) {
  auto a = standardAttrs();
  a.mask[0] |= w1::kJavaVmOption;
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpcxJavaVm);

  int started = 0;
  // The same descriptor is used again with its bit still set, so the hook is the only difference
  // between the refusal and the success. Returning 0 reports that the start worked.
  a.word98.javaVmHook = [&](common::Env&, qzpcx&) {
    ++started;
    return common::MsgCode{0};
  };
  qzpcxhandle h(qzpcccreate(env, a));
  EXPECT_TRUE(h);
  EXPECT_EQ(started, 1);
}

// A failure at any step gives null with that step's error, and releases what
// was built (the sanitizer build checks that nothing leaks).
TEST_F(Create, FailureAtEveryStepReleasesEverything) {
  // A step added to creation needs an entry here too, or this test does not exercise its failure.
  const qzpcxstep steps[] = {
      qzpcxstep::Log,           qzpcxstep::Parent,         qzpcxstep::ResourceFile,
      qzpcxstep::Lists,         qzpcxstep::Callbacks,      qzpcxstep::LanguageName,
      qzpcxstep::ServiceVector, qzpcxstep::Engine,         qzpcxstep::Connection,
      qzpcxstep::Builtins,      qzpcxstep::MachineState,   qzpcxstep::NamespaceList,
      qzpcxstep::Namespaces,    qzpcxstep::ForeignLibraries, qzpcxstep::SearchPath,
      qzpcxstep::RunLists,      qzpcxstep::DebugActions,   qzpcxstep::ConnectString,
      qzpcxstep::SessionName,   qzpcxstep::ConnectionAtCreation, qzpcxstep::Family,
      qzpcxstep::ThreadKey,     qzpcxstep::Interpreter,    qzpcxstep::AllRuns,
      qzpcxstep::JavaVm,        qzpcxstep::Java,           qzpcxstep::BuiltinUnits,
      qzpcxstep::StandardExtensions};
  const common::MsgCode injected = common::msgcode("qzpcx", 1);
  for (qzpcxstep step : steps) {
    int teardownSteps = 0;
    qzpcxsetteardowntrace([&](int) { ++teardownSteps; });
    qzpcxsetfaulthook([&](qzpcxstep s) { return s == step ? injected : 0; });
    env.errors().clear();
    auto a = standardAttrs();
    EXPECT_EQ(qzpcccreate(env, a), nullptr) << static_cast<int>(step);
    EXPECT_EQ(env.errors().last(), injected) << static_cast<int>(step);
    // Exactly one error: the cleanup after the failure must not push errors of its own on top of
    // the injected one.
    EXPECT_EQ(env.errors().count(), 1) << static_cast<int>(step);
    // All 34 teardown steps run however early creation stopped, so each of them has to cope with
    // members that were never built.
    EXPECT_EQ(teardownSteps, 34) << static_cast<int>(step);
    EXPECT_EQ(qzpcxfindctx(), nullptr) << static_cast<int>(step);
  }
}

TEST_F(Create, TeardownRunsEveryStepInOrder) {
  std::vector<int> seen;
  qzpcxsetteardowntrace([&](int s) { seen.push_back(s); });
  auto a = standardAttrs();
  // Held as a bare pointer because the test calls qzpcxdestroy itself; a qzpcxhandle would destroy
  // the session a second time.
  qzpcx* cx = qzpcccreate(env, a);
  ASSERT_NE(cx, nullptr);
  // Execution contexts in the run lists and beyond go with the session.
  qzpxc* run = qzpxccreate(env, *cx, {});
  // The test keeps neither a pointer nor a run list entry for this context, so its release is left
  // to the session's teardown.
  qzpxccreate(env, *cx, {});
  cx->runList->append(run);
  EXPECT_EQ(qzpcxdestroy(cx), 0u);
  ASSERT_EQ(seen.size(), 34u);
  // Steps are numbered from 1, so seen[0] is 1 and seen[33] is 34. Adding a teardown step changes
  // the 34 here and in the tests around this one.
  for (int i = 0; i < 34; ++i) EXPECT_EQ(seen[i], i + 1);
}

TEST_F(Create, TeardownGoesOnPastAFailureAndReturnsIt) {
  fixtures::DbDir dir;
  auto a = standardAttrs();
  qzpcx* cx = qzpcccreate(env, a);
  ASSERT_NE(cx, nullptr);
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  const common::MsgCode refused = common::msgcode("qzpcx", 2);
  // The observer both pushes its code and returns it. That code has to come out as the result of
  // qzpcxdestroy while the trace still reaches step 34, so a failed step is remembered but does
  // not stop the later ones.
  cx->observers->add(0x400, [](common::Env& e, void*, std::uint32_t, void*, void*) {
    e.errors().push(common::msgcode("qzpcx", 2));
    return common::msgcode("qzpcx", 2);
  }, nullptr);
  int last = 0;
  qzpcxsetteardowntrace([&](int s) { last = s; });
  EXPECT_EQ(qzpcxdestroy(cx), refused);
  EXPECT_EQ(last, 34);
}

TEST_F(Create, SharedInterpreterSetting) {
  struct Row {
    const char* value;
    bool shared;
  };
  // The descriptor asks for sharing on every pass, and the environment variable decides. TRUE
  // grants it, while TRUEX, FALS and an unset variable do not, so a value that merely starts with
  // TRUE is not enough.
  for (Row r : {Row{"TRUE", true}, Row{"TRUEX", false}, Row{"FALS", false}, Row{nullptr, false}}) {
    fixtures::ScopedEnv set("HALVEC_SHARED_INTERPRETER",
                            r.value ? std::optional<std::string>(r.value) : std::nullopt);
    auto a = standardAttrs();
    words(a, w1::kBuiltins, 0, w3::kSharedInterpreter);
    a.sharedInterpreter = 1;
    qzpcxhandle h(qzpcccreate(env, a));
    ASSERT_TRUE(h);
    EXPECT_EQ((h->mode & kQzpcxSharedInterpreter) != 0, r.shared) << (r.value ? r.value : "unset");
  }
}

TEST_F(Create, ThreadKeyFindsTheLatestFamily) {
  auto first = make();
  EXPECT_EQ(qzpcxfindctx(), first.get());
  auto second = make();
  EXPECT_EQ(qzpcxfindctx(), second.get());
  // The lookup remembers one session, not a stack: once second is gone it answers null and does
  // not fall back to first, which is still alive.
  second.reset();
  EXPECT_EQ(qzpcxfindctx(), nullptr);
}

}  // namespace
