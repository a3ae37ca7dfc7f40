// Java interface wrappers: the Java helper's calls with a failing status turned into a coded error.
#include "javaui/sqzji.h"

#include <string>

namespace qz {

namespace {

// Runs one helper operation unless there is no environment.
template <class Op>
common::MsgCode wrap(common::Env* env, Op&& op) {
  if (!env) return 0;
  return sqzjireport(*env, op());
}

}  // namespace

// The Java side's reason, without the exception's class name when it says
// more than that ("java.lang.IllegalStateException: no program ..." reads
// "no program ...").
static std::string javaReason() {
  std::string text = java::Helper::takeException();
  const std::size_t colon = text.find(": ");
  if (colon != std::string::npos && text.find(' ') > colon) text.erase(0, colon + 2);
  return text;
}

common::MsgCode sqzjireport(common::Env& env, int status) {
  if (status == java::kOk) return 0;
  // The Java side's reason goes with the status: the user reads why, not
  // only that it failed.
  const std::string why = javaReason();
  env.errors().push(kSqzjiFailed, {std::to_string(status), why.empty() ? std::string(".") : ": " + why});
  return env.errors().last();
}

common::MsgCode sqzjistartup(common::Env* env, java::Helper& helper) {
  return wrap(env, [&] { return helper.start(); });
}

common::MsgCode sqzjishutdown(common::Env* env, java::Helper& helper) {
  return wrap(env, [&] { return helper.stop(); });
}

common::MsgCode sqzjijvmg(common::Env* env, const java::Helper& helper, JavaVM*& out) {
  return wrap(env, [&] { return helper.vmGet(out); });
}

common::MsgCode sqzjienvg(common::Env* env, const java::Helper& helper, JNIEnv*& out) {
  return wrap(env, [&] { return helper.envGet(out); });
}

common::MsgCode sqzjicfind(common::Env* env, const java::Helper& helper, std::string_view path, java::Ref& out) {
  return wrap(env, [&] { return helper.findClass(path, out); });
}

common::MsgCode sqzjicinstantiate(common::Env* env, const java::Helper& helper, const java::Ref& cls,
                                  std::span<const java::JValue> args, java::Ref& out) {
  return wrap(env, [&] { return helper.newObject(cls, args, out); });
}

common::MsgCode sqzjicdestroy(common::Env* env, const java::Helper&, java::Ref& cls) {
  return wrap(env, [&] {
    cls.reset();
    return java::kOk;
  });
}

common::MsgCode sqzjiodestroy(common::Env* env, const java::Helper&, java::Ref& object) {
  return wrap(env, [&] {
    object.reset();
    return java::kOk;
  });
}

common::MsgCode sqzjiominvoke(common::Env* env, const java::Helper& helper, const java::Ref& cls,
                              const java::Ref& object, std::string_view method,
                              std::span<const java::JValue> args, java::JValue& result) {
  return wrap(env, [&] { return helper.call(cls, object, method, args, result); });
}

bool sqzjiisvalid(const java::Helper& helper) {
  JNIEnv* e = nullptr;
  return helper.envGet(e) == java::kOk && e;
}

}  // namespace qz
