// The Java debugger front end in this process's VM (platform/java).
#include "exec/qzbjv.h"

#include <jni.h>

#include "common/env.h"
#include "exec/qzbcx.h"
#include "exec/qzbnmjni.h"
#include "java/text.h"
#include "java/vm.h"

namespace qz {

namespace {

// Slash-separated names, as FindClass takes them. The field signatures in takeProcessor and
// takeBackend spell the same package out again, so a moved Java class has to be changed in both
// places.
constexpr const char* kProcessorClass = "quorin/tbz/debugger/impl/DbgPacketProcessor";
constexpr const char* kSingleProcessClass = "quorin/tbz/debugger/impl/SingleProcess";
constexpr const char* kUtilitiesClass = "quorin/tbz/debugger/impl/Utilities";

constexpr common::MsgCode kNoClass = common::msgcode("qzbcx", 7);
constexpr common::MsgCode kNoServer = common::msgcode("qzbcx", 9);
constexpr common::MsgCode kJavaStack = common::msgcode("qzbcx", 11);
constexpr common::MsgCode kNoField = common::msgcode("qzbcx", 14);
constexpr common::MsgCode kNoNatives = common::msgcode("qzbcx", 15);
constexpr common::MsgCode kNoVm = common::msgcode("qzbcx", 18);

// Reads the UTF-16 units and converts them here, because JNI's own UTF-8 calls give the modified
// form, which writes U+0000 and characters above U+FFFF differently. A null string gives an empty
// one.
std::string utf8(JNIEnv* env, jstring s) {
  if (!s) return {};
  const jsize n = env->GetStringLength(s);
  std::u16string units(static_cast<std::size_t>(n), u'\0');
  env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(units.data()));
  return java::utf16ToUtf8(units);
}

class JavaFrontEnd final : public qzbcxfrontend {
 public:
  JavaFrontEnd(int mode, std::optional<int> port, std::optional<std::string> host)
      : mode_(mode), port_(port), host_(std::move(host)) {}
  // Global references are not freed by the VM, so they are deleted here. The destructor attaches
  // for itself, since it may run on a thread without a JNIEnv; when attaching fails, the
  // references are left alone.
  ~JavaFrontEnd() override {
    std::string error;
    JNIEnv* env = java::attach(error);
    if (!env) return;
    for (jobject* ref : {&server_, &processor_})
      if (*ref) env->DeleteGlobalRef(*ref);
    for (jclass* ref : {&serverClass_, &processorClass_})
      if (*ref) env->DeleteGlobalRef(*ref);
  }

  common::MsgCode open(common::Env& env, qzbcx& bcx) override {
    JNIEnv* j = jni(env);
    if (!j) return env.errors().last();
    serverClass_ = globalClass(env, j, kQzbnmServerClass);
    processorClass_ = globalClass(env, j, kProcessorClass);
    if (!serverClass_ || !processorClass_) return env.errors().last();
    // The natives go onto the class before a server object is made, so that Java code started by
    // the constructor can already call them. A failed registration can leave an exception pending,
    // which is cleared before any further JNI call.
    if (qzbnmregister(j, serverClass_) != JNI_OK) {
      j->ExceptionClear();
      return pushed(env, kNoNatives);
    }
    // Kept for takeBackend, which hands it to a server that was made without a session.
    handle_ = bcx.handle;
    if (mode_ != kQzbcxServer) return 0;  // mode 3: the server comes with the first packet loop
    const jlong handle = static_cast<jlong>(bcx.handle);
    jobject server = nullptr;
    if (port_) {
      // The signature reads long, int, String: session handle, port and host. NewStringUTF expects
      // modified UTF-8, hence the conversion of the host first.
      jmethodID init = j->GetMethodID(serverClass_, "<init>", "(JILjava/lang/String;)V");
      std::string host;
      java::toModifiedUtf8(host_.value_or("127.0.0.1"), host);
      jstring h = j->NewStringUTF(host.c_str());
      // When the constructor was not found or the string not made, server stays null and the
      // exception stays pending; the check below reports both cases and a throwing constructor
      // alike.
      if (init && h) server = j->NewObject(serverClass_, init, handle, static_cast<jint>(*port_), h);
    } else {
      // A listening server chooses its own port, which the host can learn only through this
      // callback. Without one no front end could find it, so the session is refused before a
      // server is made.
      if (!bcx.callbacks.address) return pushed(env, common::msgcode("qzbcx", 17));
      jmethodID init = j->GetMethodID(serverClass_, "<init>", "(J)V");
      if (init) server = j->NewObject(serverClass_, init, handle);
    }
    if (!server) return failed(env, j, kNoServer, kQzbnmServerClass);
    // A local reference ends with the native frame that holds it; the later calls on this object
    // need a global one.
    server_ = j->NewGlobalRef(server);
    j->DeleteLocalRef(server);
    if (!port_) {
      jmethodID getPort = j->GetMethodID(serverClass_, "getPort", "()I");
      jmethodID getHost = j->GetMethodID(serverClass_, "getHostName", "()Ljava/lang/String;");
      jmethodID getToken = j->GetMethodID(serverClass_, "getToken", "()Ljava/lang/String;");
      if (!getPort || !getHost || !getToken) return failed(env, j, kQzbcxCallFailed, kQzbnmServerClass, "getPort");
      const jint port = j->CallIntMethod(server_, getPort);
      auto host = static_cast<jstring>(j->CallObjectMethod(server_, getHost));
      auto token = static_cast<jstring>(j->CallObjectMethod(server_, getToken));
      if (j->ExceptionCheck()) return failed(env, j, kQzbcxCallFailed, kQzbnmServerClass, "getHostName");
      const std::string h = utf8(j, host), t = utf8(j, token);
      j->DeleteLocalRef(host);
      j->DeleteLocalRef(token);
      // The address goes out before the wait, because the front end needs it to connect. If the
      // callback fails, an entry it pushed takes precedence over its bare return code.
      if (common::MsgCode rc = bcx.callbacks.address(env, bcx, h, port, t)) return env.errors().last() ? env.errors().last() : rc;
      if (common::MsgCode rc = callVoid(env, j, server_, serverClass_, kQzbnmServerClass, "waitForConnection", waitForConnection_)) return rc;
    }
    return takeProcessor(env, j);
  }

  // Without a server, as in mode 3 before the first packet loop found one, there is nobody to tell
  // and that counts as success.
  common::MsgCode suspended(common::Env& env, qzbcx&) override {
    JNIEnv* j = jni(env);
    if (!j) return env.errors().last();
    if (!server_) return 0;
    return callVoid(env, j, server_, serverClass_, kQzbnmServerClass, "suspended", suspended_);
  }
  common::MsgCode processPackets(common::Env& env, qzbcx&) override {
    JNIEnv* j = jni(env);
    if (!j) return env.errors().last();
    // In mode 3 each call looks for the backend again until one is there. Once server_ is set the
    // field is not read again, so a server put there later is not noticed.
    if (!server_) {
      if (common::MsgCode rc = takeBackend(env, j)) return rc;
      if (!server_) return 0;  // no front end has put a server there yet
    }
    return callVoid(env, j, processor_, processorClass_, kProcessorClass, "processPackets", processPackets_);
  }
  common::MsgCode breakpointAltered(common::Env& env, qzbcx&) override {
    JNIEnv* j = jni(env);
    if (!j || !server_) return j ? 0 : env.errors().last();
    return callVoid(env, j, server_, serverClass_, kQzbnmServerClass, "breakpointAltered", breakpointAltered_);
  }
  // Only a server that listens for its front end is asked. False comes from a missing VM, a
  // missing server or Java's own answer; a missing isAttached method or an exception counts as
  // attached.
  bool attached(common::Env& env, qzbcx&) override {
    if (mode_ != kQzbcxServer || port_) return true;  // the program chose its front end: it stays
    common::ErrorFrame quiet(env.errors());  // a question, not a failure of the caller's
    JNIEnv* j = jni(env);
    if (!j || !server_) return false;
    if (!isAttached_) isAttached_ = j->GetMethodID(serverClass_, "isAttached", "()Z");
    if (!isAttached_) {
      j->ExceptionClear();
      return true;
    }
    const bool on = j->CallBooleanMethod(server_, isAttached_) == JNI_TRUE;
    if (j->ExceptionCheck()) {
      j->ExceptionClear();
      return true;
    }
    return on;
  }
  common::MsgCode quitting(common::Env& env, qzbcx&) override {
    JNIEnv* j = jni(env);
    if (!j || !server_) return j ? 0 : env.errors().last();
    return callVoid(env, j, server_, serverClass_, kQzbnmServerClass, "quitting", quitting_);
  }

 private:
  // Returns the code it pushed, so a caller can report and return in one statement.
  static common::MsgCode pushed(common::Env& env, common::MsgCode code, std::initializer_list<std::string_view> args = {}) {
    env.errors().push(code, args);
    return code;
  }

  // Attaches on each call and does not keep the result, because a JNIEnv is valid only on the
  // thread it was given to.
  JNIEnv* jni(common::Env& env) {
    std::string error;
    JNIEnv* j = java::attach(error);
    if (!j) pushed(env, kNoVm, {error});
    return j;
  }

  // The global reference also keeps the class loaded, and the method ids kept below are valid only
  // as long as it is. On failure the result is null, the message is pushed and no exception is
  // pending.
  jclass globalClass(common::Env& env, JNIEnv* j, const char* path) {
    jclass local = j->FindClass(path);
    if (!local) {
      j->ExceptionClear();
      pushed(env, kNoClass, {path});
      return nullptr;
    }
    auto global = static_cast<jclass>(j->NewGlobalRef(local));
    j->DeleteLocalRef(local);
    return global;
  }

  // The call's own message, then the pending exception's stack trace.
  common::MsgCode failed(common::Env& env, JNIEnv* j, common::MsgCode code, std::string_view cls,
                         std::string_view method = {}) {
    if (method.empty()) pushed(env, code, {cls});
    else pushed(env, code, {cls, method});
    // The exception is taken and cleared first, because FindClass and the calls after it must not
    // run while one is pending. The throwable itself stays usable through its local reference.
    jthrowable pending = j->ExceptionOccurred();
    if (!pending) return code;
    j->ExceptionClear();
    std::string trace;
    // A missing helper class or method, or a helper that throws, leaves the trace empty; the stack
    // entry is pushed all the same.
    if (jclass u = j->FindClass(kUtilitiesClass)) {
      jmethodID m = j->GetStaticMethodID(u, "getStackTrace", "(Ljava/lang/Throwable;)Ljava/lang/String;");
      if (m) {
        auto text = static_cast<jstring>(j->CallStaticObjectMethod(u, m, pending));
        if (!j->ExceptionCheck()) trace = utf8(j, text);
        if (text) j->DeleteLocalRef(text);
      }
      j->DeleteLocalRef(u);
    }
    // Drops whatever the helper lookup or call raised, so that the caller goes on with no
    // exception pending.
    j->ExceptionClear();
    j->DeleteLocalRef(pending);
    env.errors().push(kJavaStack, {trace});
    return code;
  }

  // `m` keeps the method once found: a stop should not look it up again.
  common::MsgCode callVoid(common::Env& env, JNIEnv* j, jobject obj, jclass cls, const char* path, const char* name,
                           jmethodID& m) {
    // Each method has its own id member, passed by reference: the first call fills it and later
    // ones skip the lookup. An id belongs to one class, so a member must not be shared between
    // server and processor methods.
    if (!m) m = j->GetMethodID(cls, name, "()V");
    if (!m) return failed(env, j, kQzbcxCallFailed, path, name);
    j->CallVoidMethod(obj, m);
    if (j->ExceptionCheck()) return failed(env, j, kQzbcxCallFailed, path, name);
    return 0;
  }

  // Needs server_ set. A missing field and a field holding null end in the same message; only the
  // missing one leaves an exception, and clearing when none is pending does nothing.
  common::MsgCode takeProcessor(common::Env& env, JNIEnv* j) {
    jfieldID f = j->GetFieldID(serverClass_, "mPacketProcessor", "Lquorin/tbz/debugger/impl/DbgPacketProcessor;");
    jobject p = f ? j->GetObjectField(server_, f) : nullptr;
    if (!p) {
      j->ExceptionClear();
      return pushed(env, kNoField, {kQzbnmServerClass, "mPacketProcessor"});
    }
    processor_ = j->NewGlobalRef(p);
    j->DeleteLocalRef(p);
    return 0;
  }

  // A result of 0 has two meanings: with server_ still null no backend is there yet, otherwise
  // server and processor are both taken. The caller therefore tests server_ again.
  common::MsgCode takeBackend(common::Env& env, JNIEnv* j) {
    jclass sp = j->FindClass(kSingleProcessClass);
    if (!sp) {
      j->ExceptionClear();
      return pushed(env, kNoClass, {kSingleProcessClass});
    }
    jfieldID f = j->GetStaticFieldID(sp, "backend", "Lquorin/tbz/debugger/impl/DbgServer;");
    if (!f) {
      j->ExceptionClear();
      j->DeleteLocalRef(sp);
      return pushed(env, kNoField, {kSingleProcessClass, "backend"});
    }
    jobject s = j->GetStaticObjectField(sp, f);
    j->DeleteLocalRef(sp);
    if (!s) return 0;
    server_ = j->NewGlobalRef(s);
    j->DeleteLocalRef(s);
    // This server was made by the front end and does not know the session, so it gets the handle
    // here, before the processor is taken for the packet loop.
    jmethodID set = j->GetMethodID(serverClass_, "setSession", "(J)V");
    if (!set) return failed(env, j, kQzbcxCallFailed, kQzbnmServerClass, "setSession");
    j->CallVoidMethod(server_, set, static_cast<jlong>(handle_));
    if (j->ExceptionCheck()) return failed(env, j, kQzbcxCallFailed, kQzbnmServerClass, "setSession");
    return takeProcessor(env, j);
  }

  // Decides in open whether a server is made at once, and in attached whether Java is asked at
  // all.
  int mode_;
  std::uint32_t handle_ = 0;
  // A port means connecting to a front end that listens; none means listening for one. The host
  // counts only together with a port.
  std::optional<int> port_;
  std::optional<std::string> host_;
  jclass serverClass_ = nullptr;
  jclass processorClass_ = nullptr;
  // Global references, null until open or takeBackend fills them; the other calls test server_ to
  // see whether a front end exists.
  jobject server_ = nullptr;
  jobject processor_ = nullptr;
  jmethodID waitForConnection_ = nullptr, suspended_ = nullptr, processPackets_ = nullptr,
            breakpointAltered_ = nullptr, quitting_ = nullptr, isAttached_ = nullptr;
};

}  // namespace

// Only stores the settings. The VM is first touched in open, so a missing VM is reported there and
// not here.
std::unique_ptr<qzbcxfrontend> qzbjvfrontend(int mode, std::optional<int> port, std::optional<std::string> host) {
  return std::make_unique<JavaFrontEnd>(mode, port, std::move(host));
}

}  // namespace qz
