// Java interface wrappers: the Java helper's calls with a failing status
// turned into a coded error (sqzji #1, the status as decimal text) on the
// environment's error stack, so callers use the usual idiom (0, or the code
// of the error left pending). With no environment a wrapper does nothing.
#pragma once

#include <span>
#include <string_view>

#include "common/env.h"
#include "common/msgcode.h"
#include "java/helper.h"

namespace qz {

inline constexpr common::MsgCode kSqzjiFailed = common::msgcode("sqzji", 1);

common::MsgCode sqzjistartup(common::Env* env, java::Helper& helper);
common::MsgCode sqzjishutdown(common::Env* env, java::Helper& helper);
common::MsgCode sqzjijvmg(common::Env* env, const java::Helper& helper, JavaVM*& out);
common::MsgCode sqzjienvg(common::Env* env, const java::Helper& helper, JNIEnv*& out);
// Success with a null class when there is no class of that path.
common::MsgCode sqzjicfind(common::Env* env, const java::Helper& helper, std::string_view path, java::Ref& out);
common::MsgCode sqzjicinstantiate(common::Env* env, const java::Helper& helper, const java::Ref& cls,
                                  std::span<const java::JValue> args, java::Ref& out);
// Releases the reference (the class's or the object's) and clears it.
common::MsgCode sqzjicdestroy(common::Env* env, const java::Helper& helper, java::Ref& cls);
common::MsgCode sqzjiodestroy(common::Env* env, const java::Helper& helper, java::Ref& object);
common::MsgCode sqzjiominvoke(common::Env* env, const java::Helper& helper, const java::Ref& cls,
                              const java::Ref& object, std::string_view method,
                              std::span<const java::JValue> args, java::JValue& result);
// Pushes sqzji #1 for a helper status other than 0 and returns the pending
// code; 0 for status 0. The session's own Java calls report through it.
common::MsgCode sqzjireport(common::Env& env, int status);

// True when the helper gives a JNI environment; reports nothing.
bool sqzjiisvalid(const java::Helper& helper);

}  // namespace qz
