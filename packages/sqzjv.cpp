// The in-process side of the Java bridge: the process's VM through JNI.
#include "packages/sqzjv.h"

#include <array>
#include <cstdio>
#include <stdio_ext.h>
#include <cstring>
#include <string>
#include <functional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "java/text.h"
#include "packages/qzpjvicd.h"
#include "packages/qzpjvsig.h"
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

// What a method or field id was looked up as. A JNI call by id trusts its
// arguments, its result type and its object to fit the id; Halvec code can
// hand any of them over, so a call checks them against this first.
struct MethodInfo {
  jmethodID id = nullptr;
  qzpjvmethodsig sig;
  bool isStatic = false;
  bool constructor = false;
  jclass cls = nullptr;              // global: the class it was looked up in
  qzpjvref clsId = 0;                // the reference that named that class
  std::vector<jclass> paramClasses;  // global, each found when first needed
};
struct FieldInfo {
  jfieldID id = nullptr;
  qzpjvsigtype type;
  bool isStatic = false;
  jclass cls = nullptr;
  qzpjvref clsId = 0;
  jclass typeClass = nullptr;  // global, found when first needed
};

class JniLink final : public qzpjvlink {
 public:
  explicit JniLink(qzpjv& jv) : jv_(jv) {}
  ~JniLink() override {
    std::string error;
    JNIEnv* env = java::attach(error);
    if (!env) return;
    refs_.forEach(RefTable::kObject, [env](void* p) { env->DeleteGlobalRef(static_cast<jobject>(p)); });
    auto drop = [env](jobject g) {
      if (g) env->DeleteGlobalRef(g);
    };
    for (auto& [id, m] : methods_) {
      drop(m->cls);
      for (jclass p : m->paramClasses) drop(p);
    }
    for (auto& [id, f] : fields_) {
      drop(f->cls);
      drop(f->typeClass);
    }
    for (jclass c : classes_) drop(c);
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
    jfieldID f = lookupField(isStatic, c, name, sig);
    std::unique_ptr<FieldInfo>& info = fields_[f];
    if (!info) {
      auto type = qzpjvparsefield(sig);
      if (!type) qzpjvthrowtext(7, "the field's signature cannot be read");  // the lookup took it
      auto made = std::make_unique<FieldInfo>();
      made->id = f;
      made->type = std::move(*type);
      made->isStatic = isStatic;
      made->cls = global(c);
      made->clsId = cls;
      info = std::move(made);
    }
    return refs_.add(RefTable::kField, info.get());
  }

  qzpjvref methodId(bool isStatic, qzpjvref cls, std::string_view name, std::string_view sig) override {
    frame();
    jclass c = classOf(cls);
    jmethodID m = lookupMethod(isStatic, c, name, sig);
    std::unique_ptr<MethodInfo>& info = methods_[m];
    if (!info) {
      auto parsed = qzpjvparsemethod(sig);
      if (!parsed) qzpjvthrowtext(7, "the method's signature cannot be read");  // the lookup took it
      auto made = std::make_unique<MethodInfo>();
      made->id = m;
      made->sig = std::move(*parsed);
      made->isStatic = isStatic;
      made->constructor = !isStatic && name == "<init>";
      made->cls = global(c);
      made->clsId = cls;
      made->paramClasses.resize(made->sig.params.size());
      info = std::move(made);
    }
    return refs_.add(RefTable::kMethod, info.get());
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
    if (!isStatic && !isInstance(o, c)) qzpjvthrow(6, 1);
    jmethodID m = lookupMethod(isStatic, c, name, sig);
    const std::optional<qzpjvmethodsig> parsed = qzpjvcheckcall(sig, type, args, jv_.positionOffset);
    if (!parsed) qzpjvthrowtext(7, "the method's signature cannot be read");  // the lookup took it
    const ParamClass param = [&](std::size_t k) { return reflectedParam(c, m, isStatic, k); };
    return call(type, isStatic, o, c, m, *parsed, param, args);
  }

  qzpjvvalue callById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid,
                      const qzpjvarglist* args) override {
    // Texts become Java strings, results objects, and an object argument's
    // check finds its parameter's class: local references.
    if (type == kJObject || type == kJString || hasReference(args)) frame();
    MethodInfo& info = methodOf(mid);
    checkUse(info, isStatic, type);
    qzpjvcheckargs(info.sig, args, jv_.positionOffset);
    jclass c = classOf(cls);
    jobject o = isStatic ? nullptr : instanceFor(obj, cls, c, info.cls, info.clsId);
    const ParamClass param = [&](std::size_t k) { return paramClass(info, k); };
    return call(type, isStatic, o, c, info.id, info.sig, param, args);
  }

  // Without enter/leave: a primitive result and no argument list make no
  // local reference, so no frame is needed unless Java throws. The
  // environment must be this thread's already (the first call of a thread
  // goes the long way, which finds it).
  bool callPrimitiveById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid,
                         qzpjvvalue& out) override {
    if (type == kJObject || type == kJString || !onEnvThread()) return false;
    const Target t = target(type, isStatic, obj, cls, mid);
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
      const Target t = target(type, isStatic, obj, cls, mid);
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
    const std::optional<qzpjvmethodsig> parsed = qzpjvcheckcall(sig, kJVoid, args, 0);
    if (!parsed) qzpjvthrowtext(7, "the constructor's signature cannot be read");  // the lookup took it
    const ParamClass param = [&](std::size_t k) { return reflectedParam(c, m, false, k); };
    return construct(c, m, *parsed, param, args);
  }

  qzpjvref newObjectById(qzpjvref cls, qzpjvref mid, const qzpjvarglist* args) override {
    frame();
    MethodInfo& info = methodOf(mid);
    if (!info.constructor) qzpjvthrowtext(7, "the method id is not a constructor's");
    qzpjvcheckargs(info.sig, args, 0);
    // The object made is of the class given: the constructor must be its own.
    jclass c = classOf(cls);
    if (!env_->IsSameObject(c, info.cls)) qzpjvthrowtext(7, "the constructor id is not of the class given");
    const ParamClass param = [&](std::size_t k) { return paramClass(info, k); };
    return construct(c, info.id, info.sig, param, args);
  }

  qzpjvvalue getFieldByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls,
                            std::string_view name, std::string_view sig) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    jclass c = findClassLocal(cls);
    if (!isStatic && !isInstance(o, c)) qzpjvthrow(6, 1);
    jfieldID f = lookupField(isStatic, c, name, sig);
    const qzpjvsigtype t = fieldType(sig);
    qzpjvcheckresult(t, type, true);
    return getField(type, isStatic, o, c, f, t);
  }

  qzpjvvalue getFieldById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref fid) override {
    frame();
    FieldInfo& info = fieldOf(fid);
    checkUse(info, isStatic);
    qzpjvcheckresult(info.type, type, true);
    jclass c = classOf(cls);
    jobject o = isStatic ? nullptr : instanceFor(obj, cls, c, info.cls, info.clsId);
    return getField(type, isStatic, o, c, info.id, info.type);
  }

  void setFieldByName(bool isStatic, qzpjvref obj, std::string_view cls, std::string_view name, std::string_view sig,
                      const qzpjvvalue& value) override {
    frame();
    jobject o = isStatic ? nullptr : object(obj, 1);
    jclass c = findClassLocal(cls);
    if (!isStatic && !isInstance(o, c)) qzpjvthrow(6, 1);
    jfieldID f = lookupField(isStatic, c, name, sig);
    const qzpjvsigtype t = fieldType(sig);
    qzpjvcheckfieldvalue(t, value.type, 1 + jv_.positionOffset);
    setField(isStatic, o, c, f, t, [&] { return reflectedFieldType(c, f, isStatic); }, value);
  }

  void setFieldById(bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref fid, const qzpjvvalue& value) override {
    frame();
    FieldInfo& info = fieldOf(fid);
    checkUse(info, isStatic);
    qzpjvcheckfieldvalue(info.type, value.type, 1 + jv_.positionOffset);
    jclass c = classOf(cls);
    jobject o = isStatic ? nullptr : instanceFor(obj, cls, c, info.cls, info.clsId);
    setField(isStatic, o, c, info.id, info.type, [&] { return fieldTypeClass(info); }, value);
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
    jobject a = object(arr, 1);
    if (a && !isArray(a)) qzpjvthrowtext(4, "argument 1 is " + described(a) + ", not an array");
    const jsize n = env_->GetArrayLength(static_cast<jarray>(a));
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
    jobject a = arrayOf(arr, type);
    qzpjvvalue v;
    v.type = type;
    switch (type) {
      case kJObject:
      case kJString: {
        jobject e = env_->GetObjectArrayElement(static_cast<jobjectArray>(a), index);
        check();
        if (type == kJString) {
          if (e && !env_->IsInstanceOf(e, stringClass())) {
            qzpjvthrowtext(4, "element " + std::to_string(index) + " of the array is " + described(e) + ", not a String");
          }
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
    jobject a = arrayOf(arr, v.type);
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
  Target target(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid) {
    const MethodInfo& info = methodOf(mid);
    checkUse(info, isStatic, type);
    if (!info.sig.params.empty()) qzpjvcheckargs(info.sig, nullptr, jv_.positionOffset);
    jclass c = classOf(cls);
    Target t{isStatic ? nullptr : instanceFor(obj, cls, c, info.cls, info.clsId), c, info.id};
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

  static bool hasReference(const qzpjvarglist* args) {
    if (!args) return false;
    for (const qzpjvvalue& v : args->values) {
      if (v.type == kJString || (v.type == kJObject && v.ref != 0)) return true;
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
    // An id copied from an object's (c.ID := o.ID) would reach the VM as a
    // class mirror and crash it.
    auto o = static_cast<jobject>(p);
    if (!env_->IsInstanceOf(o, classClass())) qzpjvthrowtext(7, "the class reference names " + described(o) + ", not a class");
    return static_cast<jclass>(p);
  }
  MethodInfo& methodOf(qzpjvref id) {
    void* p = id ? refs_.find(id, RefTable::kMethod) : nullptr;
    if (!p) qzpjvthrowtext(7, "the method id is null or names no method");
    return *static_cast<MethodInfo*>(p);
  }
  FieldInfo& fieldOf(qzpjvref id) {
    void* p = id ? refs_.find(id, RefTable::kField) : nullptr;
    if (!p) qzpjvthrowtext(7, "the field id is null or names no field");
    return *static_cast<FieldInfo*>(p);
  }

  // A method id used as it was looked up: static or not, a constructor only
  // through NEW_OBJECT, a result the call can read.
  static void checkUse(const MethodInfo& m, bool isStatic, std::uint8_t type) {
    if (m.constructor) qzpjvthrowtext(7, "the method id is a constructor's: NEW_OBJECT calls it");
    if (m.isStatic != isStatic) {
      qzpjvthrowtext(7, m.isStatic ? "the method id is of a static method, and the call is not static"
                                   : "the method id is of an instance method, and the call is static");
    }
    qzpjvcheckresult(m.sig.result, type, false);
  }
  static void checkUse(const FieldInfo& f, bool isStatic) {
    if (f.isStatic != isStatic) {
      qzpjvthrowtext(7, f.isStatic ? "the field id is of a static field, and the call is not static"
                                   : "the field id is of an instance field, and the call is static");
    }
  }
  // The object of an instance member by id: an instance of the class given
  // and, when another reference named the class at the lookup, of that one.
  jobject instanceFor(qzpjvref obj, qzpjvref cls, jclass c, jclass memberClass, qzpjvref memberClassId) {
    jobject o = object(obj, 1);
    if (!o) qzpjvthrow(2, 1);
    if (!env_->IsInstanceOf(o, c)) qzpjvthrow(6, 1);
    if (cls != memberClassId && !env_->IsInstanceOf(o, memberClass)) qzpjvthrow(6, 1);
    return o;
  }
  bool isInstance(jobject o, jclass c) { return o && env_->IsInstanceOf(o, c); }

  jclass global(jclass local) {
    auto g = static_cast<jclass>(env_->NewGlobalRef(local));
    if (!g) qzpjvthrowtext(11, "the Java VM has no memory for a reference");
    return g;
  }
  // A class the checks use, found once and kept.
  jclass kept(jclass& slot, const char* name) {
    if (!slot) {
      jclass c = env_->FindClass(name);
      check();
      slot = global(c);
      classes_.push_back(slot);
    }
    return slot;
  }
  jmethodID keptMethod(jmethodID& slot, jclass c, const char* name, const char* sig) {
    if (!slot) {
      slot = env_->GetMethodID(c, name, sig);
      check();
    }
    return slot;
  }
  jclass stringClass() { return kept(string_, "java/lang/String"); }
  jclass classClass() { return kept(class_, "java/lang/Class"); }

  // Parameter k's class, from the method's reflected form (the class the
  // method itself resolved, whatever loader it came from): a local reference.
  jclass reflectedParam(jclass c, jmethodID m, bool isStatic, std::size_t k) {
    jobject exe = env_->ToReflectedMethod(c, m, isStatic ? JNI_TRUE : JNI_FALSE);
    check();
    jclass executable = kept(executable_, "java/lang/reflect/Executable");
    jmethodID types = keptMethod(paramTypes_, executable, "getParameterTypes", "()[Ljava/lang/Class;");
    auto all = static_cast<jobjectArray>(env_->CallObjectMethod(exe, types));
    check();
    auto t = static_cast<jclass>(env_->GetObjectArrayElement(all, static_cast<jsize>(k)));
    check();
    return t;
  }
  jclass paramClass(MethodInfo& info, std::size_t k) {
    jclass& slot = info.paramClasses[k];
    if (!slot) slot = global(reflectedParam(info.cls, info.id, info.isStatic, k));
    return slot;
  }
  jclass reflectedFieldType(jclass c, jfieldID f, bool isStatic) {
    jobject field = env_->ToReflectedField(c, f, isStatic ? JNI_TRUE : JNI_FALSE);
    check();
    jclass fieldClass = kept(field_, "java/lang/reflect/Field");
    auto t = static_cast<jclass>(env_->CallObjectMethod(field, keptMethod(fieldType_, fieldClass, "getType", "()Ljava/lang/Class;")));
    check();
    return t;
  }
  jclass fieldTypeClass(FieldInfo& info) {
    if (!info.typeClass) info.typeClass = global(reflectedFieldType(info.cls, info.id, info.isStatic));
    return info.typeClass;
  }
  static qzpjvsigtype fieldType(std::string_view sig) {
    auto t = qzpjvparsefield(sig);
    if (!t) qzpjvthrowtext(7, "the field's signature cannot be read");  // the lookup took it
    return std::move(*t);
  }

  // The Java type of an object, for messages ("a java.lang.String[]").
  std::string described(jobject o) {
    jclass cls = env_->GetObjectClass(o);
    jmethodID getName = keptMethod(getName_, classClass(), "getName", "()Ljava/lang/String;");
    auto name = static_cast<jstring>(env_->CallObjectMethod(cls, getName));
    check();
    std::string n = textOf(name).value_or("");
    if (!n.empty() && n[0] == '[') {
      for (char& ch : n) {
        if (ch == '.') ch = '/';
      }
      n = qzpjvtypename(n);
    }
    const bool vowel = !n.empty() && std::strchr("aeiou", n[0]);
    return (vowel ? "an " : "a ") + n;
  }
  bool isArray(jobject o) {
    jclass cls = env_->GetObjectClass(o);
    const bool yes = env_->CallBooleanMethod(cls, keptMethod(isArray_, classClass(), "isArray", "()Z")) == JNI_TRUE;
    check();
    return yes;
  }
  // The array an element row reads or writes, of that row's element type:
  // a region call on an array of another type reads or writes its bits as
  // the row's type (an object reference as an int).
  jobject arrayOf(qzpjvref arr, std::uint8_t type) {
    static constexpr std::array<const char*, 10> kArrays{"[Ljava/lang/Object;", "[Ljava/lang/Object;", "[Z", "[B", "[C",
                                                         "[S", "[I", "[J", "[F", "[D"};
    jobject a = object(arr, 1);
    if (type >= kArrays.size()) qzpjvthrow(9);
    if (a && !env_->IsInstanceOf(a, kept(arrays_[type], kArrays[type]))) {
      const std::string elem = qzpjvkindname(type);
      const std::string want = type == kJObject || type == kJString ? "an object array"
                               : std::strchr("aeiou", elem[0])   ? "an " + elem + "[]"
                                                                 : "a " + elem + "[]";
      qzpjvthrowtext(4, "argument 1 is " + described(a) + " where the call expects " + want);
    }
    return a;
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
  // The class of parameter k, found only when an argument's check needs it.
  using ParamClass = std::function<jclass(std::size_t)>;

  // The list's values as the method takes them; its kinds were checked
  // against the signature, and an object or a text is checked here against
  // its parameter's class (JNI passes a reference of the wrong class on).
  void values(const qzpjvmethodsig& sig, const ParamClass& param, const qzpjvarglist* args, JValues& into) {
    if (!args) return;
    jvalue* out = into.data();
    for (std::size_t k = 0; k < args->values.size(); ++k) {
      const qzpjvvalue& v = args->values[k];
      jvalue& j = out[k];
      const int at = static_cast<int>(k) + 1 + jv_.positionOffset;
      const std::string& want = sig.params[k].descriptor;
      const bool anyObject = want == "Ljava/lang/Object;";
      j.j = 0;
      switch (v.type) {
        case kJObject:
          j.l = object(v.ref, at);
          if (j.l && !anyObject && !env_->IsInstanceOf(j.l, param(k))) qzpjvthrow(6, at);
          break;
        case kJString:
          j.l = stringOf(v.text, at);
          if (j.l && sig.params[k].kind != kJString && !anyObject && !env_->IsAssignableFrom(stringClass(), param(k))) {
            qzpjvthrowtext(4, "argument " + std::to_string(at) + " is a String where the signature takes " +
                                  qzpjvtypename(want));
          }
          break;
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

  qzpjvvalue call(std::uint8_t type, bool st, jobject o, jclass c, jmethodID m, const qzpjvmethodsig& sig,
                  const ParamClass& param, const qzpjvarglist* args) {
    // A String read from a method declared with another class is checked.
    const bool textChecked = type == kJString && sig.result.kind != kJString;
    if (!args) return callWith(type, st, o, c, m, kNoValues.data(), textChecked);
    JValues a(args->capacity);
    values(sig, param, args, a);
    return callWith(type, st, o, c, m, a.data(), textChecked);
  }
  // The values of a call that names no list: zero, as a list's unfilled
  // slots are, with nothing to build.
  static constexpr std::array<jvalue, 8> kNoValues{};

  qzpjvvalue callWith(std::uint8_t type, bool st, jobject o, jclass c, jmethodID m, const jvalue* p, bool textChecked) {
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
          if (textChecked && r && !env_->IsInstanceOf(r, stringClass())) {
            qzpjvthrowtext(4, "the method returned " + described(r) + ", not a String");
          }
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

  qzpjvref construct(jclass c, jmethodID m, const qzpjvmethodsig& sig, const ParamClass& param,
                     const qzpjvarglist* args) {
    JValues a(args ? args->capacity : 0);
    values(sig, param, args, a);
    jobject o = env_->NewObjectA(c, m, a.data());
    check();
    return keep(o);
  }

  qzpjvvalue getField(std::uint8_t type, bool st, jobject o, jclass c, jfieldID f, const qzpjvsigtype& declared) {
    qzpjvvalue v;
    v.type = type;
    switch (type) {
      case kJObject:
      case kJString: {
        jobject r = st ? env_->GetStaticObjectField(c, f) : env_->GetObjectField(o, f);
        check();
        if (type == kJString) {
          if (declared.kind != kJString && r && !env_->IsInstanceOf(r, stringClass())) {
            qzpjvthrowtext(4, "the field holds " + described(r) + ", not a String");
          }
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

  // A field's value; an object or a text is checked against the field's
  // class (SetObjectField stores a reference of any class).
  template <class TypeClass>
  void setField(bool st, jobject o, jclass c, jfieldID f, const qzpjvsigtype& declared, TypeClass&& typeClass,
                const qzpjvvalue& v) {
    const int at = 1 + jv_.positionOffset;
    switch (v.type) {
      case kJObject:
      case kJString: {
        jobject r = v.type == kJString ? stringOf(v.text, at) : object(v.ref, at);
        const bool anyObject = declared.descriptor == "Ljava/lang/Object;";
        const bool textToText = v.type == kJString && declared.kind == kJString;
        if (r && !anyObject && !textToText) {
          const bool fits = v.type == kJString ? env_->IsAssignableFrom(stringClass(), typeClass())
                                               : env_->IsInstanceOf(r, typeClass());
          if (!fits && v.type == kJObject) qzpjvthrow(6, at);
          if (!fits) {
            qzpjvthrowtext(4, "argument " + std::to_string(at) + " is a String where the field holds " +
                                  qzpjvtypename(declared.descriptor));
          }
        }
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
  // What each method and field id was looked up as, one record per id the
  // VM gives (a lookup repeated in a loop adds none).
  std::unordered_map<jmethodID, std::unique_ptr<MethodInfo>> methods_;
  std::unordered_map<jfieldID, std::unique_ptr<FieldInfo>> fields_;
  // Classes and methods the checks use, kept once found.
  std::vector<jclass> classes_;
  jclass string_ = nullptr, class_ = nullptr, executable_ = nullptr, field_ = nullptr;
  std::array<jclass, 10> arrays_{};
  jmethodID paramTypes_ = nullptr, fieldType_ = nullptr, getName_ = nullptr, isArray_ = nullptr;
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
