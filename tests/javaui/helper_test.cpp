// The Java helper and its wrappers against the real VM, with JDK classes and
// the debugger UI's event manager.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/env.h"
#include "java/helper.h"
#include "javaui/sqzji.h"

using java::Helper;
using java::JType;
using java::JValue;
using java::Ref;

namespace {

Helper& started() {
  static Helper h;
  if (!h.started()) {
    EXPECT_EQ(h.start(), java::kOk);
  }
  return h;
}

TEST(JavaHelper, ObjectsMethodsAndFieldsByNameAndTypes) {
  Helper& h = started();
  Ref sb;
  ASSERT_EQ(h.findClass("java/lang/StringBuilder", sb), java::kOk);
  ASSERT_TRUE(sb);
  Ref obj;
  JValue init[] = {JValue::str("h\xC3\xA9")};  // é crosses as UTF-16
  ASSERT_EQ(h.newObject(sb, init, obj), java::kOk);
  JValue appended = JValue::result(JType::Object, "java/lang/StringBuilder");
  JValue text[] = {JValue::str("llo \xF0\x9F\x98\x80")};
  ASSERT_EQ(h.call(sb, obj, "append", text, appended), java::kOk);
  EXPECT_TRUE(appended.object);
  JValue len = JValue::result(JType::Number);
  ASSERT_EQ(h.call(sb, obj, "length", {}, len), java::kOk);
  EXPECT_EQ(len.number, 8);  // the emoji is two UTF-16 units
  JValue s = JValue::result(JType::Text);
  ASSERT_EQ(h.call(sb, obj, "toString", {}, s), java::kOk);
  EXPECT_EQ(s.text, "h\xC3\xA9llo \xF0\x9F\x98\x80");

  // The class of a returned object, then a method on it.
  Ref cls;
  ASSERT_EQ(h.objectClass(appended.object, cls), java::kOk);
  JValue empty = JValue::result(JType::Boolean);
  ASSERT_EQ(h.call(cls, appended.object, "isEmpty", {}, empty), java::kOk);
  EXPECT_EQ(empty.number, 0);

  // Static methods (null object) and the size fields of a Dimension.
  Ref integer;
  ASSERT_EQ(h.findClass("java/lang/Integer", integer), java::kOk);
  JValue parsed = JValue::result(JType::Number);
  JValue digits[] = {JValue::str("1234")};
  ASSERT_EQ(h.call(integer, {}, "parseInt", digits, parsed), java::kOk);
  EXPECT_EQ(parsed.number, 1234);
  Ref dim, d;
  ASSERT_EQ(h.findClass("java/awt/Dimension", dim), java::kOk);
  JValue wh[] = {JValue::num(3), JValue::num(4)};
  ASSERT_EQ(h.newObject(dim, wh, d), java::kOk);
  JValue height = JValue::result(JType::Size);
  ASSERT_EQ(h.field(dim, d, "height", height), java::kOk);
  EXPECT_EQ(height.number, 4);
}

TEST(JavaHelper, MissingClassesMembersAndThrownExceptions) {
  Helper& h = started();
  Ref none;
  // No such class: success with no class; a dotted name is refused.
  EXPECT_EQ(h.findClass("quorin/tbz/NoSuchClass", none), java::kOk);
  EXPECT_FALSE(none);
  EXPECT_EQ(h.findClass("java.lang.String", none), java::kBadValue);

  Ref integer;
  ASSERT_EQ(h.findClass("java/lang/Integer", integer), java::kOk);
  JValue r = JValue::result(JType::Number);
  JValue bad[] = {JValue::str("12x")};
  // The exception is cleared (later calls work) and its text kept.
  EXPECT_EQ(h.call(integer, {}, "parseInt", bad, r), java::kException);
  EXPECT_NE(Helper::takeException().find("NumberFormatException"), std::string::npos);
  EXPECT_EQ(Helper::takeException(), "");
  // Wrong result type or name: no such method.
  JValue t = JValue::result(JType::Text);
  JValue ok[] = {JValue::str("7")};
  EXPECT_EQ(h.call(integer, {}, "parseInt", ok, t), java::kNoMember);
  EXPECT_EQ(h.call(integer, {}, "noSuchMethod", ok, r), java::kNoMember);
  // A text that is not UTF-8, an object result without its class.
  JValue notUtf8[] = {JValue::str("\xFF")};
  EXPECT_EQ(h.call(integer, {}, "parseInt", notUtf8, r), java::kBadValue);
  JValue noClass = JValue::result(JType::Object);
  EXPECT_EQ(h.call(integer, {}, "valueOf", ok, noClass), java::kBadValue);
  EXPECT_EQ(h.call(integer, {}, "parseInt", ok, r), java::kOk);
  EXPECT_EQ(r.number, 7);
}

TEST(JavaHelper, SharedVmSurvivesOneUsersStop) {
  Helper& shared = started();
  Helper other;
  Ref cls;
  EXPECT_EQ(other.findClass("java/lang/String", cls), java::kNotStarted);
  ASSERT_EQ(other.start(), java::kOk);
  ASSERT_EQ(other.stop(), java::kOk);
  JNIEnv* e = nullptr;
  EXPECT_EQ(other.envGet(e), java::kNotStarted);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(shared.findClass("java/lang/String", cls), java::kOk);
  EXPECT_TRUE(cls);
}

TEST(JavaHelper, CallbacksRunOnTheJavaThreadUntilUnregistered) {
  Helper& h = started();
  Ref cls, manager;
  ASSERT_EQ(h.findClass("quorin/tbz/debugger/ui/NuxtaEventManager", cls), java::kOk);
  ASSERT_TRUE(cls);
  ASSERT_EQ(h.newObject(cls, {}, manager), java::kOk);

  std::mutex m;
  std::vector<std::pair<int, std::string>> got;
  std::atomic<int> calls = 0;
  std::unique_ptr<java::CallbackRegistration> reg;
  ASSERT_EQ(h.registerCallback(
                manager,
                [&](std::int32_t number, jobject event) {
                  // The event object's argument through the helper, on this thread.
                  JNIEnv* e = nullptr;
                  started().envGet(e);
                  Ref ev = Helper::global(e, event);
                  Ref evClass;
                  JValue arg = JValue::result(JType::Text);
                  if (started().objectClass(ev, evClass) == java::kOk)
                    started().call(evClass, ev, "getArgument", {}, arg);
                  std::lock_guard lock(m);
                  got.emplace_back(number, arg.text);
                  ++calls;
                },
                reg),
            java::kOk);

  JValue post[] = {JValue::num(3), JValue::str("Stack")};
  JValue v = JValue::result(JType::Void);
  ASSERT_EQ(h.call(cls, manager, "post", post, v), java::kOk);
  JValue many[] = {JValue::num(7), JValue::num(50)};
  JValue thread = JValue::result(JType::Object, "java/lang/Thread");
  ASSERT_EQ(h.call(cls, manager, "postMany", many, thread), java::kOk);
  Ref threadClass;
  ASSERT_EQ(h.objectClass(thread.object, threadClass), java::kOk);
  ASSERT_EQ(h.call(threadClass, thread.object, "join", {}, v), java::kOk);
  {
    std::lock_guard lock(m);
    ASSERT_EQ(got.size(), 51u);
    EXPECT_EQ(got[0], std::make_pair(3, std::string("Stack")));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i) + 1].second, std::to_string(i));
  }
  // Unregistered: the manager's id is cleared and a post reaches nothing.
  reg.reset();
  ASSERT_EQ(h.call(cls, manager, "post", post, v), java::kOk);
  EXPECT_EQ(calls.load(), 51);
}

TEST(JavaWrappers, FailuresBecomeCodedErrorsAndNoEnvironmentDoesNothing) {
  Helper stopped;
  Ref cls;
  // Without an environment nothing is called: the helper stays stopped.
  EXPECT_EQ(qz::sqzjistartup(nullptr, stopped), 0u);
  EXPECT_FALSE(stopped.started());
  EXPECT_FALSE(qz::sqzjiisvalid(stopped));

  common::Env env;
  EXPECT_NE(qz::sqzjicfind(&env, stopped, "java/lang/String", cls), 0u);
  ASSERT_EQ(env.errors().last(), qz::kSqzjiFailed);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "1");
  env.errors().clear();

  Helper& h = started();
  EXPECT_TRUE(qz::sqzjiisvalid(h));
  ASSERT_EQ(qz::sqzjicfind(&env, h, "java/lang/Integer", cls), 0u);
  JValue r = JValue::result(JType::Number);
  JValue bad[] = {JValue::str("x")};
  // A thrown exception is status 10 like any other failure.
  EXPECT_EQ(qz::sqzjiominvoke(&env, h, cls, {}, "parseInt", bad, r), qz::kSqzjiFailed);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "10");
  EXPECT_EQ(qz::sqzjicdestroy(&env, h, cls), 0u);
  EXPECT_FALSE(cls);
}

}  // namespace
