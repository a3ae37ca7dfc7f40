// The Java helper: Java classes, objects, methods and fields used by name
// from native code, over the one VM of the process (java/vm.h).
//
// Every user (the session's Java state, the importer, the debugger UI) holds
// a Helper of its own; they all share the VM, which start() brings up on
// first use and stop() never destroys (a VM cannot be made again in the same
// process), so one user's stop leaves the others working.
//
// Calls return a status: kOk, kException when the Java code threw (the
// exception is cleared at once, since no JNI call may run with one pending,
// and its text kept for takeException), or another failure code.
//
// Methods are found by name, the types of the arguments and the result type
// the caller sets: the types spell the JNI signature, so an object argument
// or result names the class of the parameter or result as declared.
#pragma once

#include <jni.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace java {

inline constexpr int kOk = 0;
inline constexpr int kNotStarted = 1;  // no VM, or this helper is stopped
inline constexpr int kBadValue = 2;    // a type without a Java form, a text that is not UTF-8
inline constexpr int kNoMember = 3;    // no method, constructor or field of that name and types
inline constexpr int kException = 10;

enum class JType : std::uint16_t {
  Void = 0,
  Boolean = 1,
  Number = 4,  // kinds and types
  Size = 9,    // the fields of a java.awt.Dimension
  Line = 0x0A,
  Text = 0x0D,  // a java.lang.String
  Object = 0x1D,
};

// A global reference: shared by copies, deleted with the last of them (from
// any thread: the deleter attaches the thread when needed).
using Ref = std::shared_ptr<_jobject>;

struct JValue {
  JType type = JType::Void;
  std::int32_t number = 0;  // Boolean (0 or 1), Number, Size, Line
  std::string text;         // Text (UTF-8)
  std::string className;    // Object: the class as declared, "a/b/C"
  Ref object;               // Object: the reference (null: Java null)

  static JValue boolean(bool b) { return {JType::Boolean, b ? 1 : 0, {}, {}, {}}; }
  static JValue num(std::int32_t n, JType t = JType::Number) { return {t, n, {}, {}, {}}; }
  static JValue str(std::string_view s) { return {JType::Text, 0, std::string(s), {}, {}}; }
  static JValue obj(std::string_view cls, Ref o = {}) { return {JType::Object, 0, {}, std::string(cls), std::move(o)}; }
  static JValue result(JType t, std::string_view cls = {}) { return {t, 0, {}, std::string(cls), {}}; }
};

// Called on a Java thread for each event the Java side posts: the event's
// number and its object (a local reference valid during the call).
using JavaCallback = std::function<void(std::int32_t number, jobject event)>;

// An event callback in force; destroying it unregisters the callback and
// waits for a call in progress to return, so nothing calls back afterwards.
class CallbackRegistration {
 public:
  virtual ~CallbackRegistration() = default;
};

class Helper {
 public:
  Helper() = default;
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  int start();
  int stop();
  bool started() const { return started_; }

  // The invocation interface and the calling thread's environment; null
  // (and kNotStarted) while the helper is stopped or Java is not usable.
  int vmGet(JavaVM*& out) const;
  int envGet(JNIEnv*& out) const;

  // kOk with a null class when there is no such class.
  int findClass(std::string_view path, Ref& out) const;
  int newObject(const Ref& cls, std::span<const JValue> args, Ref& out) const;
  // A null object calls a static method. `result` carries the type (and for
  // an object the class) asked for, and receives the value.
  int call(const Ref& cls, const Ref& object, std::string_view method, std::span<const JValue> args,
           JValue& result) const;
  int field(const Ref& cls, const Ref& object, std::string_view name, JValue& result) const;
  int objectClass(const Ref& object, Ref& out) const;

  // Registers `callback` for the events of `eventManager`, which must offer
  // setCallbackId(long) and post through halvec.jvm.NativeEvents.deliver.
  int registerCallback(const Ref& eventManager, JavaCallback callback,
                       std::unique_ptr<CallbackRegistration>& out) const;

  // The text (Throwable.toString) of the last exception a call of this
  // thread cleared, emptied by reading it.
  static std::string takeException();

  // Wraps a local reference as a global one (the local one stays).
  static Ref global(JNIEnv* env, jobject local);

 private:
  bool started_ = false;
};

// The text of a Java string as UTF-8 (empty for null).
std::string stringText(JNIEnv* env, jstring s);

}  // namespace java
