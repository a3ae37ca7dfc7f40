// The Java helper: Java classes, objects, methods and fields used by name from native code.
#include "java/helper.h"

#include <mutex>
#include <utility>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "java/text.h"
#include "java/vm.h"

namespace java {

namespace {

// Looks up Java members by name, spells their JNI signatures from typed values and makes the
// calls, with local references framed, exceptions cleared and objects handed back as global
// references. A Helper has to be started first; a member call then gets the thread's environment
// from envGet, converts names and arguments, finds the member and runs it. Events travel the other
// way: registerCallback stores an entry in the process-wide registry and gives its id to the Java
// manager, whose posts reach deliver, which finds the entry by that id. Exception texts wait per
// thread until takeException reads them.
constexpr const char* kEventsClass = "halvec/jvm/NativeEvents";

// Set by caught, emptied by takeException. A later call that succeeds leaves an old text standing,
// so read it right after kException, on the thread that made the call.
thread_local std::string lastException;

// A local frame for one helper call: the locals made inside go with it.
class LocalFrame {
 public:
  // A failed push leaves no frame but a pending OutOfMemoryError, which caught turns into
  // kException where ok() is tested.
  explicit LocalFrame(JNIEnv* env) : env_(env), ok_(env->PushLocalFrame(32) == 0) {}
  ~LocalFrame() {
    // Popping without a successful push would drop the frame of the code around us, with its local
    // references still in use.
    if (ok_) env_->PopLocalFrame(nullptr);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  bool ok() const { return ok_; }

 private:
  JNIEnv* env_;
  bool ok_;
};

// Clears a pending exception, keeping its text; true when there was one.
bool caught(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  jthrowable t = env->ExceptionOccurred();
  env->ExceptionClear();
  // This text stands when toString cannot be found, throws or returns null.
  lastException = "java exception";
  if (!t) return true;
  jclass cls = env->GetObjectClass(t);
  jmethodID toString = cls ? env->GetMethodID(cls, "toString", "()Ljava/lang/String;") : nullptr;
  if (toString) {
    auto s = static_cast<jstring>(env->CallObjectMethod(t, toString));
    if (!env->ExceptionCheck() && s) lastException = stringText(env, s);
  }
  // toString is Java code and may throw too; that second exception is dropped so that the caller
  // can go on with JNI calls.
  env->ExceptionClear();
  return true;
}

// The JNI descriptor of a type; empty when the type has none.
std::string descriptor(const JValue& v) {
  switch (v.type) {
    case JType::Void: return "V";
    case JType::Boolean: return "Z";
    case JType::Number:
    case JType::Size:
    case JType::Line: return "I";
    case JType::Text: return "Ljava/lang/String;";
    case JType::Object:
      // Class names take slashes and no wrapping: "java/util/List" gives "Ljava/util/List;", while
      // "java.util.List" or the array form "[I" gives an empty descriptor, which ends as
      // kBadValue.
      if (v.className.empty() || v.className.find_first_of(";[.") != std::string::npos) return {};
      return "L" + v.className + ";";
  }
  return {};
}

// "(args)result" for the arguments; empty when a type has no descriptor.
std::string signature(std::span<const JValue> args, const JValue& result) {
  std::string sig = "(";
  for (const JValue& a : args) {
    std::string d = descriptor(a);
    // Void has a descriptor but is valid as a result only. A Number and a Text with a Boolean
    // result give "(ILjava/lang/String;)Z".
    if (d.empty() || d == "V") return {};
    sig += d;
  }
  std::string r = descriptor(result);
  return r.empty() ? std::string() : sig + ")" + r;
}

// The arguments as JNI values; local strings live in the caller's frame.
bool toJni(JNIEnv* env, std::span<const JValue> args, std::vector<jvalue>& out) {
  out.clear();
  for (const JValue& a : args) {
    jvalue v{};
    switch (a.type) {
      case JType::Boolean: v.z = a.number ? JNI_TRUE : JNI_FALSE; break;
      case JType::Number:
      case JType::Size:
      case JType::Line: v.i = a.number; break;
      case JType::Text: {
        std::u16string units;
        // Malformed UTF-8 raises no Java exception, while a failed NewString leaves one pending.
        // The callers tell the two apart with caught: kBadValue for the first, kException for the
        // second.
        if (!utf8ToUtf16(a.text, units)) return false;
        v.l = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
        if (!v.l) return false;
        break;
      }
      // Borrowed from the JValue, which must keep its reference until the call is over; a null
      // reference passes Java null.
      case JType::Object: v.l = a.object.get(); break;
      case JType::Void: return false;
    }
    out.push_back(v);
  }
  return true;
}

bool memberName(std::string_view name, std::string& out) { return !name.empty() && toModifiedUtf8(name, out); }

// The event callbacks by id: the Java side posts with the id it was given,
// so a stale or forged id finds nothing.
struct Entry {
  std::shared_mutex gate;  // shared by a call in progress, exclusive to unregister
  // Goes false once, under the exclusive gate. A deliver that copied the entry before it was
  // erased, but got the gate afterwards, sees this and makes no call.
  bool live = true;
  JavaCallback callback;
};

// The mutex guards the map, the counter and the flag. Ids count up from 1 and are not reused,
// which leaves 0 to tell the Java side that no callback is set.
struct Registry {
  std::mutex mutex;
  std::unordered_map<jlong, std::shared_ptr<Entry>> entries;
  jlong next = 1;
  bool nativesBound = false;
};

Registry& registry() {
  static Registry* r = new Registry;  // Java threads may post until the process ends
  return *r;
}

void JNICALL deliver(JNIEnv*, jclass, jlong id, jint number, jobject event) {
  std::shared_ptr<Entry> e;
  {
    // Held for the lookup only; the copied pointer keeps the entry alive afterwards. A callback
    // may therefore register another one without blocking on this mutex.
    std::lock_guard lock(registry().mutex);
    auto it = registry().entries.find(id);
    if (it == registry().entries.end()) return;
    e = it->second;
  }
  // Shared, so several Java threads can be inside the same callback at once, and the callback has
  // to allow for that.
  std::shared_lock gate(e->gate);
  if (!e->live) return;
  try {
    e->callback(number, event);
  } catch (...) {
    // Nothing may unwind into the VM; the event is dropped.
  }
}

// Keeps global references to the manager and its class, so that both can still be called when the
// registration ends.
class Registration final : public CallbackRegistration {
 public:
  Registration(jlong id, Ref manager, Ref managerClass)
      : id_(id), manager_(std::move(manager)), managerClass_(std::move(managerClass)) {}
  ~Registration() override {
    std::shared_ptr<Entry> e;
    {
      std::lock_guard lock(registry().mutex);
      auto it = registry().entries.find(id_);
      if (it != registry().entries.end()) {
        e = it->second;
        registry().entries.erase(it);
      }
    }
    if (e) {
      // Taken after the registry mutex is released, so a callback still running can use the
      // registry and finish. That callback holds the gate shared, so the registration has to be
      // destroyed from outside it.
      std::unique_lock gate(e->gate);  // waits for a call in progress
      e->live = false;
    }
    // Tell the Java side to stop posting (best effort: the id is gone already).
    std::string error;
    if (JNIEnv* env = attach(error)) {
      jmethodID set = env->GetMethodID(static_cast<jclass>(managerClass_.get()), "setCallbackId", "(J)V");
      // The cast matters: the call is variadic and Java reads a 64-bit long, which a plain int 0
      // would not supply.
      if (set) env->CallVoidMethod(manager_.get(), set, static_cast<jlong>(0));
      // Cleared without caught, so that the text of an exception that made registerCallback fail
      // survives this cleanup.
      env->ExceptionClear();
    }
  }

 private:
  jlong id_;
  Ref manager_;
  Ref managerClass_;
};

}  // namespace

std::string stringText(JNIEnv* env, jstring s) {
  if (!s) return {};
  // Counts UTF-16 units, so a character beyond the BMP counts as two. GetStringRegion copies them,
  // which leaves nothing to release.
  const jsize n = env->GetStringLength(s);
  std::u16string units(static_cast<std::size_t>(n), u'\0');
  env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(units.data()));
  return utf16ToUtf8(units);
}

Ref Helper::global(JNIEnv* env, jobject local) {
  if (!local) return {};
  jobject g = env->NewGlobalRef(local);
  if (!g) return {};
  return Ref(g, [](jobject ref) {
    std::string error;
    if (JNIEnv* e = attach(error)) e->DeleteGlobalRef(ref);
  });
}

std::string Helper::takeException() { return std::exchange(lastException, {}); }

int Helper::start() {
  std::string error;
  if (!vm(error)) return kNotStarted;
  started_ = true;
  return kOk;
}

int Helper::stop() {
  started_ = false;
  return kOk;
}

int Helper::vmGet(JavaVM*& out) const {
  out = nullptr;
  if (!started_) return kNotStarted;
  std::string error;
  out = vm(error);
  return out ? kOk : kNotStarted;
}

int Helper::envGet(JNIEnv*& out) const {
  out = nullptr;
  if (!started_) return kNotStarted;
  std::string error;
  out = attach(error);
  return out ? kOk : kNotStarted;
}

int Helper::findClass(std::string_view path, Ref& out) const {
  out.reset();
  JNIEnv* env;
  if (int s = envGet(env)) return s;
  std::string name;
  // JNI wants "a/b/C"; the dotted form "a.b.C" is refused here as a bad value rather than reported
  // as a missing class.
  if (!memberName(path, name) || name.find('.') != std::string::npos) return kBadValue;
  LocalFrame frame(env);
  if (!frame.ok()) return caught(env) ? kException : kNotStarted;
  jclass cls = env->FindClass(name.c_str());
  if (env->ExceptionCheck()) {
    // A missing class is no failure: the caller reports it with the path.
    jthrowable t = env->ExceptionOccurred();
    jclass missing = env->FindClass("java/lang/NoClassDefFoundError");
    env->ExceptionClear();
    if (t && missing && env->IsInstanceOf(t, missing)) return kOk;
    // Made pending again because caught takes the text from the pending exception.
    env->Throw(t);
    caught(env);
    return kException;
  }
  out = global(env, cls);
  return kOk;
}

int Helper::newObject(const Ref& cls, std::span<const JValue> args, Ref& out) const {
  out.reset();
  JNIEnv* env;
  if (int s = envGet(env)) return s;
  if (!cls) return kBadValue;
  // A constructor is looked up as a void method, and the default JValue supplies that result: one
  // Number argument gives "(I)V".
  const std::string sig = signature(args, JValue{});
  if (sig.empty()) return kBadValue;
  LocalFrame frame(env);
  if (!frame.ok()) return caught(env) ? kException : kNotStarted;
  jmethodID ctor = env->GetMethodID(static_cast<jclass>(cls.get()), "<init>", sig.c_str());
  if (!ctor) {
    env->ExceptionClear();
    return kNoMember;
  }
  std::vector<jvalue> jargs;
  if (!toJni(env, args, jargs)) return caught(env) ? kException : kBadValue;
  jobject o = env->NewObjectA(static_cast<jclass>(cls.get()), ctor, jargs.data());
  if (caught(env)) return kException;
  out = global(env, o);
  return kOk;
}

int Helper::call(const Ref& cls, const Ref& object, std::string_view method, std::span<const JValue> args,
                 JValue& result) const {
  JNIEnv* env;
  if (int s = envGet(env)) return s;
  std::string name;
  const std::string sig = signature(args, result);
  if (!cls || !memberName(method, name) || sig.empty()) return kBadValue;
  LocalFrame frame(env);
  if (!frame.ok()) return caught(env) ? kException : kNotStarted;
  auto c = static_cast<jclass>(cls.get());
  jobject o = object.get();
  // The id found in cls is used on the object, so cls must be the object's class or a supertype of
  // it.
  jmethodID id = o ? env->GetMethodID(c, name.c_str(), sig.c_str()) : env->GetStaticMethodID(c, name.c_str(), sig.c_str());
  if (!id) {
    // Cleared without caught: a failed lookup is told by kNoMember alone and leaves the text for
    // takeException unchanged.
    env->ExceptionClear();
    return kNoMember;
  }
  std::vector<jvalue> jargs;
  if (!toJni(env, args, jargs)) return caught(env) ? kException : kBadValue;
  const jvalue* a = jargs.data();
  jobject got = nullptr;
  switch (result.type) {
    case JType::Void:
      o ? env->CallVoidMethodA(o, id, a) : env->CallStaticVoidMethodA(c, id, a);
      break;
    case JType::Boolean:
      result.number = (o ? env->CallBooleanMethodA(o, id, a) : env->CallStaticBooleanMethodA(c, id, a)) ? 1 : 0;
      break;
    case JType::Number:
    case JType::Size:
    case JType::Line:
      result.number = o ? env->CallIntMethodA(o, id, a) : env->CallStaticIntMethodA(c, id, a);
      break;
    case JType::Text:
    case JType::Object:
      got = o ? env->CallObjectMethodA(o, id, a) : env->CallStaticObjectMethodA(c, id, a);
      break;
  }
  // After an exception the returned value means nothing. result.number may already be overwritten
  // by then, while text and object are untouched, so callers must check the status first.
  if (caught(env)) return kException;
  // A null Java string arrives as an empty text, the same as "".
  if (result.type == JType::Text) result.text = stringText(env, static_cast<jstring>(got));
  if (result.type == JType::Object) result.object = global(env, got);
  return kOk;
}

int Helper::field(const Ref& cls, const Ref& object, std::string_view fieldName, JValue& result) const {
  JNIEnv* env;
  if (int s = envGet(env)) return s;
  std::string name;
  std::string sig = descriptor(result);
  if (!cls || !memberName(fieldName, name) || sig.empty() || sig == "V") return kBadValue;
  LocalFrame frame(env);
  if (!frame.ok()) return caught(env) ? kException : kNotStarted;
  auto c = static_cast<jclass>(cls.get());
  jobject o = object.get();
  jfieldID id = o ? env->GetFieldID(c, name.c_str(), sig.c_str()) : env->GetStaticFieldID(c, name.c_str(), sig.c_str());
  if (!id) {
    env->ExceptionClear();
    return kNoMember;
  }
  jobject got = nullptr;
  switch (result.type) {
    case JType::Boolean: result.number = (o ? env->GetBooleanField(o, id) : env->GetStaticBooleanField(c, id)) ? 1 : 0; break;
    case JType::Text:
    case JType::Object: got = o ? env->GetObjectField(o, id) : env->GetStaticObjectField(c, id); break;
    // Number, Size and Line come here; Void was refused above by its "V" descriptor.
    default: result.number = o ? env->GetIntField(o, id) : env->GetStaticIntField(c, id); break;
  }
  if (caught(env)) return kException;
  if (result.type == JType::Text) result.text = stringText(env, static_cast<jstring>(got));
  if (result.type == JType::Object) result.object = global(env, got);
  return kOk;
}

int Helper::objectClass(const Ref& object, Ref& out) const {
  out.reset();
  JNIEnv* env;
  if (int s = envGet(env)) return s;
  if (!object) return kBadValue;
  LocalFrame frame(env);
  if (!frame.ok()) return caught(env) ? kException : kNotStarted;
  // The object's run-time class, which may be a subclass of the type it was declared with.
  out = global(env, env->GetObjectClass(object.get()));
  return out ? kOk : kNotStarted;
}

int Helper::registerCallback(const Ref& eventManager, JavaCallback callback,
                             std::unique_ptr<CallbackRegistration>& out) const {
  out.reset();
  JNIEnv* env;
  if (int s = envGet(env)) return s;
  if (!eventManager || !callback) return kBadValue;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    // Binding happens once per process, under the mutex so that two first registrations cannot
    // both do it. A failure leaves the flag false, and the next registration tries again.
    if (!r.nativesBound) {
      LocalFrame frame(env);
      jclass events = env->FindClass(kEventsClass);
      JNINativeMethod m{const_cast<char*>("deliver"), const_cast<char*>("(JILjava/lang/Object;)V"),
                        reinterpret_cast<void*>(&deliver)};
      if (!events || env->RegisterNatives(events, &m, 1) != 0) return caught(env) ? kException : kNoMember;
      r.nativesBound = true;
    }
  }
  Ref managerClass;
  if (int s = objectClass(eventManager, managerClass)) return s;
  auto entry = std::make_shared<Entry>();
  entry->callback = std::move(callback);
  jlong id;
  {
    // The entry goes in before Java learns the id, so an event posted at once finds it. The mutex
    // is released before setCallbackId runs, since a post made from inside that method would need
    // it in deliver.
    std::lock_guard lock(r.mutex);
    id = r.next++;
    r.entries.emplace(id, entry);
  }
  // Made before the steps that can still fail, so each early return below unregisters the entry
  // through the destructor.
  auto reg = std::make_unique<Registration>(id, eventManager, managerClass);
  jmethodID set = env->GetMethodID(static_cast<jclass>(managerClass.get()), "setCallbackId", "(J)V");
  if (!set) {
    env->ExceptionClear();
    return kNoMember;  // reg's destructor drops the entry
  }
  env->CallVoidMethod(eventManager.get(), set, id);
  if (caught(env)) return kException;
  out = std::move(reg);
  return kOk;
}

}  // namespace java
