// The in-process side of the Java bridge: the process's VM through JNI.
#include "packages/sqzjv.h"

#include <array>
#include <cstdio>
#include <stdio_ext.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "java/text.h"
#include "packages/qzpjvicd.h"
#include "java/vm.h"

namespace qz {

namespace {

// Ids: generation in the high 32 bits, slot + 1 in the low; the generation
// changes whenever a slot is freed, so old ids die with their object.
class RefTable {
 public:
  enum Kind : std::uint8_t { kFree, kObject, kMethod, kField };

  qzpjvref add(Kind kind, void* p) {
    std::uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<std::uint32_t>(slots_.size());
      slots_.push_back({});
    }
    Entry& e = slots_[slot];
    e.kind = kind;
    e.p = p;
    return (static_cast<qzpjvref>(e.generation) << 32) | (slot + 1ULL);
  }
  // The entry's pointer, or null when the id is not live of that kind.
  void* find(qzpjvref id, Kind kind) const {
    const Entry* e = entry(id);
    return e && e->kind == kind ? e->p : nullptr;
  }
  void* remove(qzpjvref id, Kind kind) {
    Entry* e = const_cast<Entry*>(entry(id));
    if (!e || e->kind != kind) return nullptr;
    void* p = e->p;
    e->kind = kFree;
    e->p = nullptr;
    ++e->generation;
    free_.push_back(static_cast<std::uint32_t>((id & 0xFFFFFFFF) - 1));
    return p;
  }
  template <class F>
  void forEach(Kind kind, F&& f) {
    for (Entry& e : slots_) {
      if (e.kind == kind) f(e.p);
    }
  }

 private:
  struct Entry {
    Kind kind = kFree;
    std::uint32_t generation = 1;
    void* p = nullptr;
  };
  const Entry* entry(qzpjvref id) const {
    const std::uint64_t low = id & 0xFFFFFFFF;
    if (low == 0 || low > slots_.size()) return nullptr;
    const Entry& e = slots_[low - 1];
    return e.generation == (id >> 32) ? &e : nullptr;
  }

  std::vector<Entry> slots_;
  std::vector<std::uint32_t> free_;
};

class JniLink final : public qzpjvlink {
 public:
  explicit JniLink(qzpjv& jv) : jv_(jv) {}
  ~JniLink() override {
    std::string error;
    JNIEnv* env = java::attach(error);
    if (!env) return;
    refs_.forEach(RefTable::kObject, [env](void* p) { env->DeleteGlobalRef(static_cast<jobject>(p)); });
  }

  bool inProcess() const override { return true; }

  // The local frame of a native call is pushed by the first operation that
  // may make a local reference, so a call of a primitive method by id
  // (most calls in a loop) pushes none. Calls nest when Java runs Halvec
  // code that calls Java again: one entry per call.
  void enter() override {
    // A thread's environment stays valid once found (the VM is never
    // destroyed, no thread detached): asked for again on another thread only.
    const std::thread::id self = std::this_thread::get_id();
    if (!env_ || self != envThread_) {
      std::string error;
      env_ = java::attach(error);
      if (!env_) qzpjvthrowtext(11, error);
      envThread_ = self;
    }
    framed_.push_back(0);
  }
  void leave() override {
    if (framed_.empty()) return;
    const bool framed = framed_.back() != 0;
    framed_.pop_back();
    if (framed && env_) env_->PopLocalFrame(nullptr);
  }

  qzpjvref findClass(std::string_view name) override {
    frame();
    return keep(findClassLocal(name));
  }

  qzpjvref fieldId(bool isStatic, qzpjvref cls, std::string_view name, std::string_view sig) override {
    frame();
    jclass c = classOf(cls);
    const std::string n = mutf8(name), s = mutf8(sig);
    jfieldID f = isStatic ? env_->GetStaticFieldID(c, n.c_str(), s.c_str()) : env_->GetFieldID(c, n.c_str(), s.c_str());
    check();
    return refs_.add(RefTable::kField, f);
  }

  qzpjvref methodId(bool isStatic, qzpjvref cls, std::string_view name, std::string_view sig) override {
    frame();
    jmethodID m = lookupMethod(isStatic, classOf(cls), name, sig);
    return refs_.add(RefTable::kMethod, m);
  }

  bool isInstanceOf(qzpjvref obj, qzpjvref cls) override {
    frame();
    return env_->IsInstanceOf(object(obj, 1), classOf(cls)) == JNI_TRUE;
  }

  qzpjvvalue callByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls, std::string_view name,
                        std::string_view sig, const qzpjvarglist* args) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    jclass c = findClassLocal(cls);
    if (!isStatic && !env_->IsInstanceOf(o, c)) qzpjvthrow(6, 1);
    jmethodID m = lookupMethod(isStatic, c, name, sig);
    return call(type, isStatic, o, c, m, args);
  }

  qzpjvvalue callById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid,
                      const qzpjvarglist* args) override {
    // Texts become Java strings and results objects: local references.
    if (type == kJObject || type == kJString || hasText(args)) frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    jclass c = classOf(cls);
    jmethodID m = methodOf(mid);
    if (!isStatic && !env_->IsInstanceOf(o, c)) qzpjvthrow(6, 1);
    return call(type, isStatic, o, c, m, args);
  }

  // Without enter/leave: a primitive result and no argument list make no
  // local reference, so no frame is needed unless Java throws. The
  // environment must be this thread's already (the first call of a thread
  // goes the long way, which finds it).
  bool callPrimitiveById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid,
                         qzpjvvalue& out) override {
    if (type == kJObject || type == kJString || !onEnvThread()) return false;
    const Target t = target(isStatic, obj, cls, mid);
    out.type = type;
    primitive(type, isStatic, t.o, t.c, t.m, kNoValues.data(), out);
    if (env_->ExceptionCheck()) thrown();
    return true;
  }

  // The same for a whole-number result or none, all of it in one place:
  // a loop's call by id costs one function of ours around the VM's entry.
  int callWholeById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid,
                    engine::native::DirectCall& d) override {
    if (!onEnvThread()) return engine::native::kDecline;
    std::int64_t v = 0;
    try {
      const Target t = target(isStatic, obj, cls, mid);
      const jvalue* p = kNoValues.data();
      switch (type) {
        case kJByte: v = isStatic ? env_->CallStaticByteMethodA(t.c, t.m, p) : env_->CallByteMethodA(t.o, t.m, p); break;
        case kJChar: v = isStatic ? env_->CallStaticCharMethodA(t.c, t.m, p) : env_->CallCharMethodA(t.o, t.m, p); break;
        case kJShort: v = isStatic ? env_->CallStaticShortMethodA(t.c, t.m, p) : env_->CallShortMethodA(t.o, t.m, p); break;
        case kJInt: v = isStatic ? env_->CallStaticIntMethodA(t.c, t.m, p) : env_->CallIntMethodA(t.o, t.m, p); break;
        case kJLong: v = isStatic ? env_->CallStaticLongMethodA(t.c, t.m, p) : env_->CallLongMethodA(t.o, t.m, p); break;
        case kJVoid:
          if (isStatic) {
            env_->CallStaticVoidMethodA(t.c, t.m, p);
          } else {
            env_->CallVoidMethodA(t.o, t.m, p);
          }
          break;
        default: return engine::native::kDecline;  // called for nothing yet: no side effect
      }
      if (env_->ExceptionCheck()) thrown();
    } catch (const qzpjvfail& f) {
      engine::native::NativeCall call = d.call();
      qzpjvraise(jv_, call, f);
      return d.fail(call);
    }
    return type == kJVoid ? 0 : d.setWhole(3, v);
  }

  qzpjvref newObjectByName(std::string_view cls, std::string_view sig, const qzpjvarglist* args) override {
    frame();
    jclass c = findClassLocal(cls);
    jmethodID m = lookupMethod(false, c, "<init>", sig);
    return construct(c, m, args);
  }

  qzpjvref newObjectById(qzpjvref cls, qzpjvref mid, const qzpjvarglist* args) override {
    frame();
    return construct(classOf(cls), methodOf(mid), args);
  }

  qzpjvvalue getFieldByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls,
                            std::string_view name, std::string_view sig) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    jclass c = findClassLocal(cls);
    return getField(type, isStatic, o, c, lookupField(isStatic, c, name, sig));
  }

  qzpjvvalue getFieldById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref fid) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    return getField(type, isStatic, o, classOf(cls), fieldOf(fid));
  }

  void setFieldByName(bool isStatic, qzpjvref obj, std::string_view cls, std::string_view name, std::string_view sig,
                      const qzpjvvalue& value) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    jclass c = findClassLocal(cls);
    setField(isStatic, o, c, lookupField(isStatic, c, name, sig), value);
  }

  void setFieldById(bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref fid, const qzpjvvalue& value) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    setField(isStatic, o, classOf(cls), fieldOf(fid), value);
  }

  qzpjvref newGlobalRef(qzpjvref obj) override {
    frame();
    return keep(object(obj, 1));
  }

  void deleteGlobalRef(qzpjvref obj) override {
    frame();
    void* p = refs_.remove(obj, RefTable::kObject);
    if (!p) qzpjvthrow(2, 1);
    env_->DeleteGlobalRef(static_cast<jobject>(p));
  }

  std::int32_t arrayLength(qzpjvref arr) override {
    frame();
    const jsize n = env_->GetArrayLength(static_cast<jarray>(object(arr, 1)));
    check();
    return n;
  }

  qzpjvref newArray(std::uint8_t type, std::int32_t length, std::string_view cls) override {
    frame();
    jobject a = nullptr;
    switch (type) {
      case kJObject: a = env_->NewObjectArray(length, findClassLocal(cls), nullptr); break;
      case kJString: a = env_->NewObjectArray(length, findClassLocal("java/lang/String"), nullptr); break;
      case kJBoolean: a = env_->NewBooleanArray(length); break;
      case kJByte: a = env_->NewByteArray(length); break;
      case kJChar: a = env_->NewCharArray(length); break;
      case kJShort: a = env_->NewShortArray(length); break;
      case kJInt: a = env_->NewIntArray(length); break;
      case kJLong: a = env_->NewLongArray(length); break;
      case kJFloat: a = env_->NewFloatArray(length); break;
      case kJDouble: a = env_->NewDoubleArray(length); break;
      default: qzpjvthrow(9);
    }
    check();
    return keep(a);
  }

  qzpjvvalue getElement(std::uint8_t type, qzpjvref arr, std::int32_t index) override {
    frame();
    jobject a = object(arr, 1);
    qzpjvvalue v;
    v.type = type;
    switch (type) {
      case kJObject:
      case kJString: {
        jobject e = env_->GetObjectArrayElement(static_cast<jobjectArray>(a), index);
        check();
        if (type == kJString) {
          v.text = textOf(e);
        } else {
          v.ref = keep(e);
        }
        return v;
      }
      case kJBoolean: {
        jboolean z = 0;
        env_->GetBooleanArrayRegion(static_cast<jbooleanArray>(a), index, 1, &z);
        v.z = z != 0;
        break;
      }
      case kJByte: env_->GetByteArrayRegion(static_cast<jbyteArray>(a), index, 1, &v.b); break;
      case kJChar: env_->GetCharArrayRegion(static_cast<jcharArray>(a), index, 1, &v.c); break;
      case kJShort: env_->GetShortArrayRegion(static_cast<jshortArray>(a), index, 1, &v.s); break;
      case kJInt: env_->GetIntArrayRegion(static_cast<jintArray>(a), index, 1, &v.i); break;
      case kJLong: env_->GetLongArrayRegion(static_cast<jlongArray>(a), index, 1, &v.j); break;
      case kJFloat: env_->GetFloatArrayRegion(static_cast<jfloatArray>(a), index, 1, &v.f); break;
      case kJDouble: env_->GetDoubleArrayRegion(static_cast<jdoubleArray>(a), index, 1, &v.d); break;
      default: qzpjvthrow(9);
    }
    check();
    return v;
  }

  void setElement(qzpjvref arr, std::int32_t index, const qzpjvvalue& v) override {
    frame();
    jobject a = object(arr, 1);
    switch (v.type) {
      case kJObject:
      case kJString: {
        jobject e = v.type == kJString ? stringOf(v.text, 3) : object(v.ref, 3);
        env_->SetObjectArrayElement(static_cast<jobjectArray>(a), index, e);
        break;
      }
      case kJBoolean: {
        const jboolean z = v.z ? JNI_TRUE : JNI_FALSE;
        env_->SetBooleanArrayRegion(static_cast<jbooleanArray>(a), index, 1, &z);
        break;
      }
      case kJByte: env_->SetByteArrayRegion(static_cast<jbyteArray>(a), index, 1, &v.b); break;
      case kJChar: env_->SetCharArrayRegion(static_cast<jcharArray>(a), index, 1, &v.c); break;
      case kJShort: env_->SetShortArrayRegion(static_cast<jshortArray>(a), index, 1, &v.s); break;
      case kJInt: env_->SetIntArrayRegion(static_cast<jintArray>(a), index, 1, &v.i); break;
      case kJLong: env_->SetLongArrayRegion(static_cast<jlongArray>(a), index, 1, &v.j); break;
      case kJFloat: env_->SetFloatArrayRegion(static_cast<jfloatArray>(a), index, 1, &v.f); break;
      case kJDouble: env_->SetDoubleArrayRegion(static_cast<jdoubleArray>(a), index, 1, &v.d); break;
      default: qzpjvthrow(9);
    }
    check();
  }

  void clearException() override {
    std::string error;
    if (JNIEnv* env = java::attach(error)) env->ExceptionClear();
  }

 private:
  // A pending Java exception becomes the state's pending exception.
  bool onEnvThread() const { return env_ && std::this_thread::get_id() == envThread_; }
  // The object, class and method of a call by id with no argument list,
  // checked as callById checks them, with standard output flushed when the
  // session has written something still waiting.
  struct Target {
    jobject o;
    jclass c;
    jmethodID m;
  };
  Target target(bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid) {
    Target t{isStatic ? nullptr : object(obj, 1), classOf(cls), methodOf(mid)};
    if (!isStatic && !env_->IsInstanceOf(t.o, t.c)) qzpjvthrow(6, 1);
    if (__fpending(stdout) != 0) std::fflush(stdout);
    return t;
  }
  // A call made outside enter/leave threw: the exception's local reference
  // goes into a frame of this call, and it throws as check() does.
  [[noreturn]] void thrown() {
    framed_.push_back(0);
    struct Pop {
      JniLink& link;
      ~Pop() { link.leave(); }
    } pop{*this};
    check();
    qzpjvthrow(1);  // not reached: check() found the exception
  }

  void check() {
    if (!env_->ExceptionCheck()) return;
    frame();  // the exception's local reference goes into the call's frame
    jthrowable t = env_->ExceptionOccurred();
    env_->ExceptionClear();
    std::string text = describe(t);
    jv_.pendingException = keep(t);
    qzpjvthrowtext(1, std::move(text));
  }

  // The exception's own toString ("java.lang.ArithmeticException: long
  // overflow"), or empty when even that fails.
  std::string describe(jthrowable t) {
    std::string out;
    jclass throwable = env_->FindClass("java/lang/Throwable");
    jmethodID toString = throwable ? env_->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
    auto text = toString ? static_cast<jstring>(env_->CallObjectMethod(t, toString)) : nullptr;
    if (text && !env_->ExceptionCheck()) {
      if (const char* chars = env_->GetStringUTFChars(text, nullptr)) {
        out = chars;
        env_->ReleaseStringUTFChars(text, chars);
      }
    }
    env_->ExceptionClear();
    return out;
  }

  // Opens the current native call's local frame unless it is open.
  void frame() {
    if (framed_.empty() || framed_.back()) return;
    if (env_->PushLocalFrame(16) != JNI_OK) {
      env_->ExceptionClear();
      qzpjvthrowtext(11, "the Java VM has no memory for a local frame");
    }
    framed_.back() = 1;
  }

  static bool hasText(const qzpjvarglist* args) {
    if (!args) return false;
    for (const qzpjvvalue& v : args->values) {
      if (v.type == kJString) return true;
    }
    return false;
  }

  qzpjvref keep(jobject local) {
    if (!local) return 0;
    jobject global = env_->NewGlobalRef(local);
    if (!global) qzpjvthrowtext(11, "the Java VM has no memory for a reference");
    return refs_.add(RefTable::kObject, global);
  }

  // The object an id names; null for 0; a dead id is error 2 at `position`.
  jobject object(qzpjvref id, int position) {
    if (id == 0) return nullptr;
    void* p = refs_.find(id, RefTable::kObject);
    if (!p) qzpjvthrow(2, position);
    return static_cast<jobject>(p);
  }
  jclass classOf(qzpjvref id) {
    if (id == 0) qzpjvthrow(7);
    void* p = refs_.find(id, RefTable::kObject);
    if (!p) qzpjvthrowtext(7, "the class reference names no live class");
    return static_cast<jclass>(p);
  }
  jmethodID methodOf(qzpjvref id) {
    void* p = id ? refs_.find(id, RefTable::kMethod) : nullptr;
    if (!p) qzpjvthrowtext(7, "the method id is null or names no method");
    return static_cast<jmethodID>(p);
  }
  jfieldID fieldOf(qzpjvref id) {
    void* p = id ? refs_.find(id, RefTable::kField) : nullptr;
    if (!p) qzpjvthrowtext(7, "the field id is null or names no field");
    return static_cast<jfieldID>(p);
  }

  static std::string mutf8(std::string_view utf8) {
    std::string out;
    if (!java::toModifiedUtf8(utf8, out)) qzpjvthrowtext(11, "a name or signature is not valid UTF-8");
    return out;
  }

  jclass findClassLocal(std::string_view name) {
    jclass c = env_->FindClass(mutf8(name).c_str());
    check();
    return c;
  }
  jmethodID lookupMethod(bool isStatic, jclass c, std::string_view name, std::string_view sig) {
    const std::string n = mutf8(name), s = mutf8(sig);
    jmethodID m = isStatic ? env_->GetStaticMethodID(c, n.c_str(), s.c_str()) : env_->GetMethodID(c, n.c_str(), s.c_str());
    check();
    return m;
  }
  jfieldID lookupField(bool isStatic, jclass c, std::string_view name, std::string_view sig) {
    const std::string n = mutf8(name), s = mutf8(sig);
    jfieldID f = isStatic ? env_->GetStaticFieldID(c, n.c_str(), s.c_str()) : env_->GetFieldID(c, n.c_str(), s.c_str());
    check();
    return f;
  }

  jstring stringOf(const std::optional<std::string>& text, int position) {
    if (!text || text->empty()) return nullptr;
    std::u16string units;
    if (!java::utf8ToUtf16(*text, units)) qzpjvthrowtext(4, "argument " + std::to_string(position) + " is not valid UTF-8");
    jstring s = env_->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    check();
    return s;
  }
  std::optional<std::string> textOf(jobject s) {
    if (!s) return std::nullopt;
    const jsize n = env_->GetStringLength(static_cast<jstring>(s));
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    env_->GetStringRegion(static_cast<jstring>(s), 0, n, reinterpret_cast<jchar*>(units.data()));
    check();
    return java::utf16ToUtf8(units);
  }

  // The JNI values of a list: its capacity's slots, unfilled ones zero;
  // a short list's in place, so a call allocates nothing.
  class JValues {
   public:
    explicit JValues(std::size_t n) {
      if (n > small_.size()) heap_.resize(n);
    }
    jvalue* data() { return heap_.empty() ? small_.data() : heap_.data(); }

   private:
    std::array<jvalue, 8> small_{};
    std::vector<jvalue> heap_;
  };
  void values(const qzpjvarglist* args, JValues& into) {
    if (!args) return;
    jvalue* out = into.data();
    for (std::size_t k = 0; k < args->values.size(); ++k) {
      const qzpjvvalue& v = args->values[k];
      jvalue& j = out[k];
      const int at = static_cast<int>(k) + 1 + jv_.positionOffset;
      j.j = 0;
      switch (v.type) {
        case kJObject: j.l = object(v.ref, at); break;
        case kJString: j.l = stringOf(v.text, at); break;
        case kJBoolean: j.z = v.z ? JNI_TRUE : JNI_FALSE; break;
        case kJByte: j.b = v.b; break;
        case kJChar: j.c = v.c; break;
        case kJShort: j.s = v.s; break;
        case kJInt: j.i = v.i; break;
        case kJLong: j.j = v.j; break;
        case kJFloat: j.f = v.f; break;
        case kJDouble: j.d = v.d; break;
        default: break;
      }
    }
  }

  qzpjvvalue call(std::uint8_t type, bool st, jobject o, jclass c, jmethodID m, const qzpjvarglist* args) {
    if (!args) return callWith(type, st, o, c, m, kNoValues.data());
    JValues a(args->capacity);
    values(args, a);
    return callWith(type, st, o, c, m, a.data());
  }
  // The values of a call that names no list: zero, as a list's unfilled
  // slots are, with nothing to build.
  static constexpr std::array<jvalue, 8> kNoValues{};

  qzpjvvalue callWith(std::uint8_t type, bool st, jobject o, jclass c, jmethodID m, const jvalue* p) {
    // Java code writes to the same standard output: what the session has
    // written so far goes first (flushed only when some of it is waiting,
    // so a call with nothing written costs no locked stream call).
    if (__fpending(stdout) != 0) std::fflush(stdout);
    qzpjvvalue v;
    v.type = type;
    switch (type) {
      case kJObject:
      case kJString: {
        jobject r = st ? env_->CallStaticObjectMethodA(c, m, p) : env_->CallObjectMethodA(o, m, p);
        check();
        if (type == kJString) {
          v.text = textOf(r);
        } else {
          v.ref = keep(r);
        }
        return v;
      }
      default: primitive(type, st, o, c, m, p, v); break;
    }
    check();
    return v;
  }

  // A call of a method whose result is a primitive or none; the caller
  // checks for an exception.
  [[gnu::always_inline]] void primitive(std::uint8_t type, bool st, jobject o, jclass c, jmethodID m, const jvalue* p,
                                       qzpjvvalue& v) {
    switch (type) {
      case kJBoolean: v.z = (st ? env_->CallStaticBooleanMethodA(c, m, p) : env_->CallBooleanMethodA(o, m, p)) != 0; break;
      case kJByte: v.b = st ? env_->CallStaticByteMethodA(c, m, p) : env_->CallByteMethodA(o, m, p); break;
      case kJChar: v.c = st ? env_->CallStaticCharMethodA(c, m, p) : env_->CallCharMethodA(o, m, p); break;
      case kJShort: v.s = st ? env_->CallStaticShortMethodA(c, m, p) : env_->CallShortMethodA(o, m, p); break;
      case kJInt: v.i = st ? env_->CallStaticIntMethodA(c, m, p) : env_->CallIntMethodA(o, m, p); break;
      case kJLong: v.j = st ? env_->CallStaticLongMethodA(c, m, p) : env_->CallLongMethodA(o, m, p); break;
      case kJFloat: v.f = st ? env_->CallStaticFloatMethodA(c, m, p) : env_->CallFloatMethodA(o, m, p); break;
      case kJDouble: v.d = st ? env_->CallStaticDoubleMethodA(c, m, p) : env_->CallDoubleMethodA(o, m, p); break;
      case kJVoid:
        if (st) {
          env_->CallStaticVoidMethodA(c, m, p);
        } else {
          env_->CallVoidMethodA(o, m, p);
        }
        break;
      default: qzpjvthrow(9);
    }
  }

  qzpjvref construct(jclass c, jmethodID m, const qzpjvarglist* args) {
    JValues a(args ? args->capacity : 0);
    values(args, a);
    jobject o = env_->NewObjectA(c, m, a.data());
    check();
    return keep(o);
  }

  qzpjvvalue getField(std::uint8_t type, bool st, jobject o, jclass c, jfieldID f) {
    qzpjvvalue v;
    v.type = type;
    switch (type) {
      case kJObject:
      case kJString: {
        jobject r = st ? env_->GetStaticObjectField(c, f) : env_->GetObjectField(o, f);
        check();
        if (type == kJString) {
          v.text = textOf(r);
        } else {
          v.ref = keep(r);
        }
        return v;
      }
      case kJBoolean: v.z = (st ? env_->GetStaticBooleanField(c, f) : env_->GetBooleanField(o, f)) != 0; break;
      case kJByte: v.b = st ? env_->GetStaticByteField(c, f) : env_->GetByteField(o, f); break;
      case kJChar: v.c = st ? env_->GetStaticCharField(c, f) : env_->GetCharField(o, f); break;
      case kJShort: v.s = st ? env_->GetStaticShortField(c, f) : env_->GetShortField(o, f); break;
      case kJInt: v.i = st ? env_->GetStaticIntField(c, f) : env_->GetIntField(o, f); break;
      case kJLong: v.j = st ? env_->GetStaticLongField(c, f) : env_->GetLongField(o, f); break;
      case kJFloat: v.f = st ? env_->GetStaticFloatField(c, f) : env_->GetFloatField(o, f); break;
      case kJDouble: v.d = st ? env_->GetStaticDoubleField(c, f) : env_->GetDoubleField(o, f); break;
      default: qzpjvthrow(9);
    }
    check();
    return v;
  }

  void setField(bool st, jobject o, jclass c, jfieldID f, const qzpjvvalue& v) {
    const int at = 1;  // the value's position before the offset
    switch (v.type) {
      case kJObject:
      case kJString: {
        jobject r = v.type == kJString ? stringOf(v.text, at + jv_.positionOffset) : object(v.ref, at + jv_.positionOffset);
        if (st) env_->SetStaticObjectField(c, f, r); else env_->SetObjectField(o, f, r);
        break;
      }
      case kJBoolean: {
        const jboolean z = v.z ? JNI_TRUE : JNI_FALSE;
        if (st) env_->SetStaticBooleanField(c, f, z); else env_->SetBooleanField(o, f, z);
        break;
      }
      case kJByte: if (st) env_->SetStaticByteField(c, f, v.b); else env_->SetByteField(o, f, v.b); break;
      case kJChar: if (st) env_->SetStaticCharField(c, f, v.c); else env_->SetCharField(o, f, v.c); break;
      case kJShort: if (st) env_->SetStaticShortField(c, f, v.s); else env_->SetShortField(o, f, v.s); break;
      case kJInt: if (st) env_->SetStaticIntField(c, f, v.i); else env_->SetIntField(o, f, v.i); break;
      case kJLong: if (st) env_->SetStaticLongField(c, f, v.j); else env_->SetLongField(o, f, v.j); break;
      case kJFloat: if (st) env_->SetStaticFloatField(c, f, v.f); else env_->SetFloatField(o, f, v.f); break;
      case kJDouble: if (st) env_->SetStaticDoubleField(c, f, v.d); else env_->SetDoubleField(o, f, v.d); break;
      default: qzpjvthrow(9);
    }
    check();
  }

  qzpjv& jv_;
  JNIEnv* env_ = nullptr;
  std::thread::id envThread_;  // the thread env_ belongs to
  RefTable refs_;
  // Per native call under way: 1 when its local frame is open (bytes, not
  // bits: every call pushes and pops one).
  std::vector<std::uint8_t> framed_;
};

}  // namespace

std::unique_ptr<qzpjvlink> sqzjvCreateJavaVM(qzpjv& jv, std::string& error) {
  if (!java::attach(error)) return nullptr;
  return std::make_unique<JniLink>(jv);
}

}  // namespace qz
