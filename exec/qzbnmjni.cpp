// The natives' JNI side: the registration table of the debugger server class.
#include "exec/qzbnmjni.h"

#include <optional>
#include <string>

#include "exec/qzbnm.h"
#include "java/text.h"

namespace qz {

namespace {

// A Java string as UTF-8 (through UTF-16, so NUL and characters beyond the
// BMP arrive whole); none for null.
std::optional<std::string> text(JNIEnv* env, jstring s) {
  // A null string stays apart from an empty one: null gives no value, "" gives a present text of
  // length 0, and the natives receive that difference.
  if (!s) return std::nullopt;
  // The length counts UTF-16 units, not characters: "a" followed by one character beyond the BMP
  // gives n = 3, and the result is 1 + 4 = 5 bytes of UTF-8.
  const jsize n = env->GetStringLength(s);
  std::u16string units(static_cast<std::size_t>(n), u'\0');
  // The region call copies into the buffer sized above, so no pinned characters have to be
  // released on the way out.
  env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(units.data()));
  return java::utf16ToUtf8(units);
}

// The view borrows the characters of the optional it is given, so that optional must outlive every
// use. The entry points below therefore keep each converted string in a named local until the
// native has returned.
qzbnmtext view(const std::optional<std::string>& t) {
  return t ? qzbnmtext(*t) : std::nullopt;
}

// Leaves a Java exception pending; it takes effect only once the native method returns to Java.
// Callers therefore do nothing more with the environment afterwards and return at once.
void raise(JNIEnv* env, const qzbnmresult& r) {
  jclass cls = env->FindClass(kQzbnmExceptionClass);
  if (!cls) return;  // NoClassDefFoundError is pending instead
  // The exception has only a constructor taking its message: it always
  // gets one.
  std::string message;
  // ThrowNew expects modified UTF-8 ending in a NUL byte, where a NUL inside the text is written
  // as two bytes, so c_str() does not cut the message short. A missing message, a failed
  // conversion and an empty text all end in the fixed sentence, which also replaces anything a
  // failed conversion left behind.
  if (!r.message || !java::toModifiedUtf8(*r.message, message) || message.empty())
    message = "The debugger request failed.";
  env->ThrowNew(cls, message.c_str());
  env->DeleteLocalRef(cls);
}

// For natives that return void: only the thrown flag matters, and any reply bytes are dropped.
void done(JNIEnv* env, const qzbnmresult& r) {
  if (r.thrown) raise(env, r);
}

// Java sees three outcomes: null with an exception pending, null without one when there is no
// reply, and otherwise an array, which may have length 0.
jbyteArray bytes(JNIEnv* env, const qzbnmresult& r) {
  if (r.thrown) {
    raise(env, r);
    return nullptr;
  }
  if (!r.bytes) return nullptr;
  const jsize n = static_cast<jsize>(r.bytes->size());
  jbyteArray a = env->NewByteArray(n);
  if (!a) return nullptr;  // OutOfMemoryError is pending
  // The bytes are copied into the Java array, so the result may be destroyed on return. Java bytes
  // are signed: 0xFF arrives as -1.
  env->SetByteArrayRegion(a, 0, n, reinterpret_cast<const jbyte*>(r.bytes->data()));
  return a;
}

void JNICALL nAbort(JNIEnv* env, jobject, jlong cx) { done(env, qzbnmabort(cx)); }
jbyteArray JNICALL nGetFormObjects(JNIEnv* env, jobject, jlong cx, jint kind, jlong parent) {
  return bytes(env, qzbnmgetFormObjects(cx, kind, parent));
}
jbyteArray JNICALL nGetFrameValues(JNIEnv* env, jobject, jlong cx, jint kind, jint frame) {
  return bytes(env, qzbnmgetFrameValues(cx, kind, frame));
}
jbyteArray JNICALL nGetPackages(JNIEnv* env, jobject, jlong cx, jbyte flags) {
  return bytes(env, qzbnmgetPackages(cx, flags));
}
jbyteArray JNICALL nGetPackageValues(JNIEnv* env, jobject, jlong cx, jlong pkg) {
  return bytes(env, qzbnmgetPackageValues(cx, pkg));
}
jbyteArray JNICALL nGetTableValues(JNIEnv* env, jobject, jlong cx, jlong value, jint first, jint count) {
  return bytes(env, qzbnmgetTableValues(cx, value, first, count));
}
jbyteArray JNICALL nGetStack(JNIEnv* env, jobject, jlong cx) { return bytes(env, qzbnmgetStack(cx)); }
jbyteArray JNICALL nGetWatchValue(JNIEnv* env, jobject, jlong cx, jint frame, jstring expr) {
  const auto e = text(env, expr);
  return bytes(env, qzbnmgetWatchValue(cx, frame, view(e)));
}
void JNICALL nManageBreakException(JNIEnv* env, jobject, jlong cx, jint action, jint number) {
  done(env, qzbnmmanageBreakException(cx, action, number));
}
void JNICALL nManageBreakLine(JNIEnv* env, jobject, jlong cx, jint action, jstring unit, jint type, jstring file,
                              jstring owner, jstring lib, jint kind, jint line) {
  // The unit type stands between the unit and the file, and the strings all share one type, so a
  // swapped pair would still compile. Keep the order equal to the declaration in qzbnm.h.
  const auto u = text(env, unit), f = text(env, file), o = text(env, owner), l = text(env, lib);
  done(env, qzbnmmanageBreakLine(cx, action, view(u), type, view(f), view(o), view(l), kind, line));
}
void JNICALL nPause(JNIEnv* env, jobject, jlong cx) { done(env, qzbnmpause(cx)); }
void JNICALL nSetFormValue(JNIEnv* env, jobject, jlong cx, jlong object, jstring value) {
  const auto v = text(env, value);
  done(env, qzbnmsetFormValue(cx, object, view(v)));
}
void JNICALL nSetFrameValue(JNIEnv* env, jobject, jlong cx, jint frame, jstring assignment) {
  const auto a = text(env, assignment);
  done(env, qzbnmsetFrameValue(cx, frame, view(a)));
}
void JNICALL nSetPackageValue(JNIEnv* env, jobject, jlong cx, jlong pkg, jstring assignment) {
  const auto a = text(env, assignment);
  done(env, qzbnmsetPackageValue(cx, pkg, view(a)));
}
void JNICALL nSetStepAction(JNIEnv* env, jobject, jlong cx, jint kind) { done(env, qzbnmsetStepAction(cx, kind)); }
void JNICALL nSetStepToAction(JNIEnv* env, jobject, jlong cx, jstring unit, jint type, jstring file, jstring owner,
                              jstring lib, jint kind, jint line) {
  const auto u = text(env, unit), f = text(env, file), o = text(env, owner), l = text(env, lib);
  done(env, qzbnmsetStepToAction(cx, view(u), type, view(f), view(o), view(l), kind, line));
}
void JNICALL nSetWatchValue(JNIEnv* env, jobject, jlong cx, jint frame, jstring expr, jstring assignment) {
  const auto e = text(env, expr), a = text(env, assignment);
  done(env, qzbnmsetWatchValue(cx, frame, view(e), view(a)));
}
jbyteArray JNICALL nGetAlteredBpInfo(JNIEnv* env, jobject, jlong cx) {
  return bytes(env, qzbnmgetAlteredBpInfo(cx));
}

jbyteArray JNICALL nGetUnitSource(JNIEnv* env, jobject, jlong cx, jstring unit, jint type, jstring file,
                                  jstring owner, jstring lib, jint kind) {
  const auto u = text(env, unit), f = text(env, file), o = text(env, owner), l = text(env, lib);
  return bytes(env, qzbnmgetUnitSource(cx, view(u), type, view(f), view(o), view(l), kind));
}

void JNICALL nListening(JNIEnv* env, jobject, jlong cx, jstring host, jint port, jstring token) {
  const auto h = text(env, host), t = text(env, token);
  // This entry point takes plain views, so a null host or token becomes empty text. The strings
  // made by value_or live only until the end of this statement, that is, for the length of the
  // call. There is no result, hence nothing to raise.
  qzbnmlistening(cx, h.value_or(""), port, t.value_or(""));
}

// The table stores untyped pointers, so the compiler cannot check a function against its signature
// string.
template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

const JNINativeMethod qzbcxmtab[] = {
    {const_cast<char*>("nAbort"), const_cast<char*>("(J)V"), fn(nAbort)},
    {const_cast<char*>("nGetFormObjects"), const_cast<char*>("(JIJ)[B"), fn(nGetFormObjects)},
    {const_cast<char*>("nGetFrameValues"), const_cast<char*>("(JII)[B"), fn(nGetFrameValues)},
    {const_cast<char*>("nGetPackages"), const_cast<char*>("(JB)[B"), fn(nGetPackages)},
    {const_cast<char*>("nGetPackageValues"), const_cast<char*>("(JJ)[B"), fn(nGetPackageValues)},
    {const_cast<char*>("nGetTableValues"), const_cast<char*>("(JJII)[B"), fn(nGetTableValues)},
    {const_cast<char*>("nGetStack"), const_cast<char*>("(J)[B"), fn(nGetStack)},
    {const_cast<char*>("nGetWatchValue"), const_cast<char*>("(JILjava/lang/String;)[B"), fn(nGetWatchValue)},
    {const_cast<char*>("nManageBreakException"), const_cast<char*>("(JII)V"), fn(nManageBreakException)},
    {const_cast<char*>("nManageBreakLine"),
     const_cast<char*>("(JILjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;II)V"),
     fn(nManageBreakLine)},
    {const_cast<char*>("nPause"), const_cast<char*>("(J)V"), fn(nPause)},
    {const_cast<char*>("nSetFormValue"), const_cast<char*>("(JJLjava/lang/String;)V"), fn(nSetFormValue)},
    {const_cast<char*>("nSetFrameValue"), const_cast<char*>("(JILjava/lang/String;)V"), fn(nSetFrameValue)},
    {const_cast<char*>("nSetPackageValue"), const_cast<char*>("(JJLjava/lang/String;)V"), fn(nSetPackageValue)},
    {const_cast<char*>("nSetStepAction"), const_cast<char*>("(JI)V"), fn(nSetStepAction)},
    {const_cast<char*>("nSetStepToAction"),
     const_cast<char*>("(JLjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;II)V"),
     fn(nSetStepToAction)},
    {const_cast<char*>("nSetWatchValue"), const_cast<char*>("(JILjava/lang/String;Ljava/lang/String;)V"),
     fn(nSetWatchValue)},
    {const_cast<char*>("nGetAlteredBpInfo"), const_cast<char*>("(J)[B"), fn(nGetAlteredBpInfo)},
};
const int qzbcxmsiz = static_cast<int>(sizeof(qzbcxmtab) / sizeof(qzbcxmtab[0]));

int qzbnmregister(JNIEnv* env, jclass serverClass) {
  // Null arguments give JNI_ERR with no Java exception pending, unlike a row that RegisterNatives
  // cannot match to a method.
  if (!env || !serverClass) return JNI_ERR;
  // Beside the front end's table: the source of a unit, for a front end in
  // another process that shows a stop in a unit it does not hold.
  static const JNINativeMethod source[] = {
      {const_cast<char*>("nGetUnitSource"),
       const_cast<char*>("(JLjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)[B"),
       fn(nGetUnitSource)},
      // A front end left and the server listens again: the host hands out
      // the new address and token.
      {const_cast<char*>("nListening"), const_cast<char*>("(JLjava/lang/String;ILjava/lang/String;)V"),
       fn(nListening)},
  };
  // A failure here returns before the second table is tried. If the second one fails instead, the
  // rows registered here stay in place.
  if (const int rc = env->RegisterNatives(serverClass, qzbcxmtab, qzbcxmsiz); rc != JNI_OK) return rc;
  // The 2 is the number of rows in source and has to change with them.
  return env->RegisterNatives(serverClass, source, 2);
}

}  // namespace qz
