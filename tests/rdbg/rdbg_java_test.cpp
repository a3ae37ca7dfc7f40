// The remote debugger end to end: the session in mode 1 hands its stops to
// the Java server, whose front end (halvec.jvm.DebuggerScenario) attaches
// with the one-time token, sets breakpoints, reads the stack, values,
// packages and watches, assigns, steps, pauses the endless loop from a
// second Java thread and aborts it; then mode 3, where the front end acts
// before the run and the stop goes to the interpreter.
#include <jni.h>

#include "../exec/exec_fixture.h"
#include "exec/qzbcx.h"
#include "exec/qzbjv.h"
#include "exec/qzpxc.h"
#include "java/text.h"
#include "java/vm.h"

namespace {

using namespace qz;

constexpr const char* kSpec = "PACKAGE pkg IS\n  PROCEDURE bump;\nEND pkg;";
// The counter lives in the package body, so it keeps its value between calls of bump.
constexpr const char* kBody =
    "PACKAGE BODY pkg IS\n  counter NUMBER := 0;\n  PROCEDURE bump IS\n  BEGIN\n"
    "    counter := counter + 1;\n  END;\nEND pkg;";
// The last statement divides by zero with no handler around it, so a run that gets past all its
// stops ends in an exception.
constexpr const char* kWork =
    "PROCEDURE work(p_id IN NUMBER) IS\n"
    "  TYPE rec_t IS RECORD (a NUMBER, b VARCHAR2(10));\n"
    "  TYPE tab_t IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
    "  r rec_t;\n  t tab_t;\n  n NUMBER := 0;\nBEGIN\n"
    "  r.a := 1;\n  r.b := 'x';\n  FOR i IN 1..25 LOOP\n    t(i) := i * 2;\n  END LOOP;\n"
    "  -- the package\n  pkg.bump;\n  n := n + 1;\n  n := n / 0;\nEND;";
// The loop has no exit: a run ends only when it is aborted, or returns when a stop suspends it.
constexpr const char* kLoop = "PROCEDURE spin IS\n  k NUMBER := 0;\nBEGIN\n  LOOP\n    k := k + 1;\n  END LOOP;\nEND;";

// FindClass takes the class name with slashes, not dots.
constexpr const char* kScenario = "halvec/jvm/DebuggerScenario";

// Attaches the test thread to the Java VM, compiles the programs to be debugged and owns the
// debugger session, so that it is closed even when a test stops early.
class RdbgJava : public execfx::ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    std::string error;
    j = java::attach(error);
    ASSERT_NE(j, nullptr) << error;
    scenario = j->FindClass(kScenario);
    ASSERT_NE(scenario, nullptr);
    // The order matters: the body needs its specification, and work calls pkg.bump.
    compiled(kSpec);
    compiled(kBody);
    work = compiled(kWork);
    spin = compiled(kLoop);
  }
  void TearDown() override {
    // Has to come before the base class takes down the environment that the call still uses.
    if (bcx) qzbcxdestroy(env, std::move(bcx));
    ExecTest::TearDown();
  }
  // Asks the Java scenario for its verdict: "ok" when its checks held, else some other text. A
  // null string from Java becomes "no result".
  std::string result() {
    jmethodID m = j->GetStaticMethodID(scenario, "result", "()Ljava/lang/String;");
    auto s = static_cast<jstring>(j->CallStaticObjectMethod(scenario, m));
    if (!s) return "no result";
    const char* c = j->GetStringUTFChars(s, nullptr);
    // Copied before the release, since the characters may not be used after it.
    std::string out(c);
    j->ReleaseStringUTFChars(s, c);
    return out;
  }
  JNIEnv* j = nullptr;
  jclass scenario = nullptr;
  qzppu *work = nullptr, *spin = nullptr;
  std::unique_ptr<qzbcx> bcx;
};

TEST_F(RdbgJava, FrontEndAttachesWithTheTokenAndDrivesTheProgram) {
  qzbcxattrs a;
  a.cx = cx.get();
  a.mode = kQzbcxServer;
  a.frontend = qzbjvfrontend(kQzbcxServer);
  // A JNIEnv belongs to the thread it was obtained on, so the callback that captures it must be
  // called on this thread.
  JNIEnv* jni = j;
  jclass cls = scenario;
  a.callbacks.address = [jni, cls](common::Env&, qzbcx&, std::string_view host, int port,
                                   std::string_view token) -> common::MsgCode {
    // The signature stands for two strings with an int between them and no return value; it must
    // match the Java method exactly.
    jmethodID start = jni->GetStaticMethodID(cls, "start", "(Ljava/lang/String;ILjava/lang/String;)V");
    // NewStringUTF needs a terminated string, which a string_view does not promise, hence the
    // copy.
    jstring h = jni->NewStringUTF(std::string(host).c_str());
    jstring t = jni->NewStringUTF(std::string(token).c_str());
    jni->CallStaticVoidMethod(cls, start, h, static_cast<jint>(port), t);
    // A Java exception does not unwind C++ code; it stays pending and is turned into a failure
    // code here.
    return jni->ExceptionCheck() ? 1 : 0;
  };
  // Knows a single host variable and answers any other name with an error.
  a.callbacks.readHost = [](common::Env&, qzbcx&, std::string_view name, std::string& value) -> common::MsgCode {
    if (name != ":P_HOST") return 1;
    value = "from the host";
    return 0;
  };
  int aborts = 0;
  a.callbacks.abort = [&](common::Env&, qzbcx&) -> common::MsgCode {
    ++aborts;
    return 0;
  };
  bcx = qzbcxcreate(env, std::move(a));
  ASSERT_NE(bcx, nullptr) << top();

  qzpxc* xc = qzpxccreate(env, *cx, qzpxcattrs{});
  ASSERT_NE(xc, nullptr);
  // The value for p_id, the one parameter of work.
  const engine::vm::Value args[] = {engine::vm::Value::integer(7)};
  ASSERT_EQ(qzpxcinit(env, *xc, *work, args), 0u);
  EXPECT_EQ(qzpxcrun(env, *xc), 2) << "ends with the unhandled exception";
  // Drops the division error so that the second run starts with an empty error stack.
  env.errors().clear();
  // spin cannot end by itself, so this call returns only because the front end aborts it.
  EXPECT_EQ(qzpxcrun(env, *prepared(spin)), 2) << "aborted";
  EXPECT_GE(aborts, 1);
  env.errors().clear();
  EXPECT_EQ(qzbcxdestroy(env, std::move(bcx)), 0u);
  EXPECT_EQ(result(), "ok");
}

TEST_F(RdbgJava, SingleProcessFrontEndActsBeforeTheRun) {
  // In this mode the scenario is started before the debugger is created, and no address or token
  // is passed to it.
  jmethodID start = j->GetStaticMethodID(scenario, "startSingleProcess", "()V");
  j->CallStaticVoidMethod(scenario, start);
  ASSERT_FALSE(j->ExceptionCheck());
  qzbcxattrs a;
  a.cx = cx.get();
  a.mode = kQzbcxSingleProcess;
  a.frontend = qzbjvfrontend(kQzbcxSingleProcess);
  bcx = qzbcxcreate(env, std::move(a));
  ASSERT_NE(bcx, nullptr) << top();
  qzpxc* xc = prepared(spin);
  // The breakpoint the front end set stops the run; the stop is the
  // interpreter's (the run returns suspended).
  EXPECT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(result(), "ok");
  // The run is still suspended at the breakpoint and is reset before the fixture takes everything
  // down.
  EXPECT_EQ(qzpxcreset(env, *xc), 0u);
}

}  // namespace

namespace {

// Needs no compiled programs and so no fixture. The Java side makes the checks and answers with a
// text.
TEST(RdbgWire, MalformedPacketsAreRefused) {
  std::string error;
  JNIEnv* j = java::attach(error);
  ASSERT_NE(j, nullptr) << error;
  jclass cls = j->FindClass(kScenario);
  ASSERT_NE(cls, nullptr);
  jmethodID m = j->GetStaticMethodID(cls, "wireRefusals", "()Ljava/lang/String;");
  auto s = static_cast<jstring>(j->CallStaticObjectMethod(cls, m));
  ASSERT_NE(s, nullptr);
  const char* c = j->GetStringUTFChars(s, nullptr);
  // An EXPECT and not an ASSERT, so the characters are released even when the text differs.
  EXPECT_STREQ(c, "ok");
  j->ReleaseStringUTFChars(s, c);
}

}  // namespace
