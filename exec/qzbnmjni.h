// The natives' JNI side: the registration table of the debugger server
// class (18 rows: method name, JNI signature, function) and the class a
// failing native throws.
#pragma once

#include <jni.h>

namespace qz {

extern const JNINativeMethod qzbcxmtab[];
extern const int qzbcxmsiz;

inline constexpr const char* kQzbnmServerClass = "quorin/tbz/debugger/impl/DbgServer";
inline constexpr const char* kQzbnmExceptionClass = "quorin/tbz/debugger/api/NativeException";

// RegisterNatives of the table on the class: 0, or the JNI result.
int qzbnmregister(JNIEnv* env, jclass serverClass);

}  // namespace qz
