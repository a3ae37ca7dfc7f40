// JNI's native rows: argument lists, classes, fields, methods, objects.
#include <array>

#include "packages/builtin/bltargs.h"
#include "packages/qzdjv.h"
#include "packages/qzpjvconv.h"
#include "packages/qzpjvicd.h"
#include "packages/qzpjvsig.h"

namespace qz {

namespace {

using engine::native::NativeCall;
using engine::native::NativeEntry;

// Field rows by id: OBJECT, BYTE, CHAR, SHORT, INT, LONG, FLOAT, DOUBLE,
// STRING, BOOLEAN; by name: OBJECT, STRING, BOOLEAN, BYTE ... DOUBLE.
constexpr std::array<std::uint8_t, 10> kFieldByIdTypes{kJObject, kJByte,  kJChar,   kJShort,  kJInt,
                                                       kJLong,   kJFloat, kJDouble, kJString, kJBoolean};
constexpr std::array<std::uint8_t, 10> kFieldByNameTypes{kJObject, kJString, kJBoolean, kJByte,  kJChar,
                                                         kJShort,  kJInt,    kJLong,    kJFloat, kJDouble};
// Call rows (both overloads): VOID, OBJECT, BYTE, CHAR, SHORT, INT, LONG,
// FLOAT, DOUBLE, STRING, BOOLEAN.
constexpr std::array<std::uint8_t, 11> kCallTypes{kJVoid, kJObject, kJByte,   kJChar,   kJShort,  kJInt,
                                                  kJLong, kJFloat,  kJDouble, kJString, kJBoolean};
// ADD_<type>_ARG rows after ADD_OBJECT_ARG.
constexpr std::array<std::uint8_t, 9> kAddTypes{kJByte, kJChar, kJShort, kJString, kJBoolean,
                                                kJInt,  kJLong, kJFloat, kJDouble};

void onlyInProcess(qzpjvlink& link) {
  if (!link.inProcess()) qzpjvthrow(10);
}

std::string requiredText(NativeCall& c, std::size_t i) {
  std::string s;
  if (!c.getText(i, s)) qzpjvthrow(7);
  return s;
}

qzpjvref requiredRef(NativeCall& c, std::size_t i) {
  const qzpjvref r = qzpjvref_at(c, i);
  if (r == 0) qzpjvthrow(7);
  return r;
}

// STATIC sets the position offset: instance members shift argument
// positions by one (the object is the first).
bool readStatic(qzpjv& jv, NativeCall& c, std::size_t i) {
  bool st = false;
  c.getBoolean(i, st);
  jv.positionOffset = st ? 0 : 1;
  return st;
}

qzpjvref readObject(NativeCall& c, std::size_t i, bool isStatic) {
  const qzpjvref obj = qzpjvref_at(c, i);
  if (!isStatic && obj == 0) qzpjvthrow(2, 1);
  return obj;
}

// The list a call names (NULL: none). It is read before anything else and
// destroyed when the call ends, whether the call succeeded or not.
class UsedList {
 public:
  UsedList(qzpjv& jv, NativeCall& c, std::size_t i) : jv_(jv) {
    std::int32_t id = 0;
    if (c.getInteger(i, id)) find(id);
  }
  // The list an ARGLIST record names (its ID).
  UsedList(qzpjv& jv, const engine::native::RecordView& list) : jv_(jv) {
    std::int32_t id = 0;
    if (list.getInteger(0, id)) find(id);
  }
  ~UsedList() {
    if (list_) jv_.arglistdestroy(list_->id);
  }
  UsedList(const UsedList&) = delete;
  UsedList& operator=(const UsedList&) = delete;
  // The list, or null for none; an id naming no open list is error 8.
  const qzpjvarglist* get() const {
    if (named_ && !list_) qzpjvthrow(8);
    return list_;
  }

 private:
  void find(std::int32_t id) {
    named_ = true;
    list_ = id >= 0 && id <= 0xFFFF ? jv_.arglistfind(static_cast<std::uint16_t>(id)) : nullptr;
  }

  qzpjv& jv_;
  bool named_ = false;
  const qzpjvarglist* list_ = nullptr;
};

NativeEntry addArg(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      if (type == kJObjectOfClass && !link.inProcess()) qzpjvthrow(10);
      std::int32_t id = 0;
      if (!c.getInteger(0, id)) qzpjvthrow(7);
      qzpjvarglist* l = id >= 0 && id <= 0xFFFF ? jv.arglistfind(static_cast<std::uint16_t>(id)) : nullptr;
      if (!l) qzpjvthrow(8);
      std::size_t at = 1;
      qzpjvvalue v = qzpjvpopvalue(jv, c, at, type, static_cast<int>(l->values.size()) + 1);
      if (l->values.size() >= l->capacity) qzpjvthrow(8);
      l->values.push_back(std::move(v));
    });
  };
}

NativeEntry getById(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      onlyInProcess(link);
      const bool st = readStatic(jv, c, 0);
      const qzpjvref obj = readObject(c, 1, st);
      const qzpjvref cls = requiredRef(c, 2), fid = requiredRef(c, 3);
      qzpjvpushvalue(c, 4, link.getFieldById(type, st, obj, cls, fid));
    });
  };
}

NativeEntry setById(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      onlyInProcess(link);
      const bool st = readStatic(jv, c, 0);
      const qzpjvref obj = readObject(c, 1, st);
      const qzpjvref cls = requiredRef(c, 2), fid = requiredRef(c, 3);
      std::size_t at = 4;
      const qzpjvvalue v = qzpjvpopvalue(jv, c, at, type, 1);
      link.setFieldById(st, obj, cls, fid, v);
    });
  };
}

NativeEntry getByName(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      const bool st = readStatic(jv, c, 0);
      const qzpjvref obj = readObject(c, 1, st);
      const std::string cls = requiredText(c, 2), name = requiredText(c, 3), sig = requiredText(c, 4);
      // Checked here for both roads; a text that is no field signature is
      // left to the lookup, which reports it.
      if (auto t = qzpjvparsefield(sig)) qzpjvcheckresult(*t, type, true);
      qzpjvpushvalue(c, 5, link.getFieldByName(type, st, obj, cls, name, sig));
    });
  };
}

NativeEntry setByName(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      const bool st = readStatic(jv, c, 0);
      const qzpjvref obj = readObject(c, 1, st);
      const std::string cls = requiredText(c, 2), name = requiredText(c, 3), sig = requiredText(c, 4);
      std::size_t at = 5;
      const qzpjvvalue v = qzpjvpopvalue(jv, c, at, type, 1);
      if (auto t = qzpjvparsefield(sig)) qzpjvcheckfieldvalue(*t, v.type, 1 + jv.positionOffset);
      link.setFieldByName(st, obj, cls, name, sig, v);
    });
  };
}

NativeEntry callById(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      UsedList args(jv, c, 4);
      onlyInProcess(link);
      const bool st = readStatic(jv, c, 0);
      const qzpjvref obj = readObject(c, 1, st);
      const qzpjvref cls = requiredRef(c, 2), mid = requiredRef(c, 3);
      const qzpjvvalue r = link.callById(type, st, obj, cls, mid, args.get());
      if (type != kJVoid) qzpjvpushvalue(c, 5, r);
    });
  };
}

// The result of CALL_<type>_METHOD into its slot (3).
void writeResult(NativeCall& c, std::uint8_t type, const qzpjvvalue& r) {
  if (type == kJObject) {
    c.setRecordHandle(3, 0, static_cast<std::int64_t>(r.ref));
  } else if (type == kJInt || type == kJLong) {
    // The result slot is always writable: the whole number goes in as is.
    c.setWhole(3, type == kJInt ? r.i : r.j);
  } else if (type != kJVoid) {
    qzpjvpushvalue(c, 3, r);
  }
}

// The method's STATIC, the object and the method's class and id, checked
// in the order the row by method id checks them.
struct MethodCall {
  bool st = false;
  qzpjvref obj = 0, cls = 0, mid = 0;
};
MethodCall readMethodCall(qzpjv& jv, NativeCall& c, const engine::native::RecordView& method) {
  MethodCall m;
  method.getBoolean(2, m.st);
  jv.positionOffset = m.st ? 0 : 1;
  m.obj = qzpjvref_at(c.record(0), 0);
  if (!m.st && m.obj == 0) qzpjvthrow(2, 1);
  m.cls = qzpjvref_at(method.record(1), 0);
  m.mid = qzpjvref_at(method, 0);
  if (m.cls == 0 || m.mid == 0) qzpjvthrow(7);
  return m;
}

// CALL_<type>_METHOD(OBJ, MTH, ARGS) as the package offers it: the
// records read in place (OBJ.ID; MTH.ID, MTH.CLS.ID, MTH.STATIC; ARGS.ID)
// with the checks, their order and their errors of the row by method id.
// A call with no argument list and a primitive result, the usual one in a
// loop, goes straight to the link once Java runs in this process.
NativeEntry callByMethod(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    if (type != kJObject && type != kJString && jv.link && jv.link->inProcess()) {
      const engine::native::RecordView method = c.record(1);
      if (c.record(2).isNull(0)) {
        try {
          const MethodCall m = readMethodCall(jv, c, method);
          qzpjvvalue r;
          if (jv.link->callPrimitiveById(type, m.st, m.obj, m.cls, m.mid, r)) {
            writeResult(c, type, r);
            return;
          }
        } catch (const qzpjvfail& f) {
          qzpjvraise(jv, c, f);
          return;
        }
      }
    }
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      const engine::native::RecordView method = c.record(1);
      UsedList args(jv, c.record(2));
      onlyInProcess(link);
      const MethodCall m = readMethodCall(jv, c, method);
      writeResult(c, type, link.callById(type, m.st, m.obj, m.cls, m.mid, args.get()));
    });
  };
}

// CALL_<type>_METHOD's direct form for a primitive result or none: a call
// with no argument list whose MTH (and OBJ, for an instance method) holds
// whole-number ids, once Java runs in this process on this thread. The
// rest (a list, an id held as a decimal or NULL, the first call of a
// thread, the controller) is declined to the row, which checks and reports
// it as ever. A stale id fails in the link as it does from the row.
template <std::uint8_t Type>
int callByMethodDirect(const void* context, engine::native::DirectCall& d) {
  using engine::vm::Value;
  using engine::vm::VKind;
  constexpr int kDecline = engine::native::kDecline;
  qzpjv& jv = *static_cast<qzpjv*>(const_cast<void*>(context));
  qzpjvlink* const link = jv.link.get();
  if (!link) return kDecline;
  if (const Value* list = d.fields(2, 1); list && !list->isNull()) return kDecline;
  // MTH: ID, CLS, STATIC; MTH.CLS: ID.
  const Value* const m = d.fields(1, 3);
  const Value* const cls = m ? d.fieldsOf(&m[1], 1) : nullptr;
  if (!cls || m[0].kind != VKind::Int || m[0].i <= 0 || cls->kind != VKind::Int || cls->i <= 0 ||
      m[2].kind != VKind::Bool) {
    return kDecline;
  }
  const bool isStatic = m[2].i != 0;
  // OBJ.ID as the row reads it: a static call ignores a whole id or NULL.
  const Value* const o = d.fields(0, 1);
  if (isStatic ? o && !o->isNull() && o->kind != VKind::Int : !o || o->kind != VKind::Int || o->i <= 0) {
    return kDecline;
  }
  const qzpjvref obj = isStatic ? 0 : static_cast<qzpjvref>(o->i);
  jv.positionOffset = isStatic ? 0 : 1;
  if constexpr (Type == kJVoid || Type == kJByte || Type == kJChar || Type == kJShort || Type == kJInt ||
                Type == kJLong) {
    return link->callWholeById(Type, isStatic, obj, static_cast<qzpjvref>(cls->i), static_cast<qzpjvref>(m[0].i), d);
  } else {
    // BOOLEAN, FLOAT, DOUBLE: written through the call's record.
    try {
      qzpjvvalue r;
      if (!link->callPrimitiveById(Type, isStatic, obj, static_cast<qzpjvref>(cls->i), static_cast<qzpjvref>(m[0].i),
                                   r)) {
        return kDecline;
      }
      NativeCall c = d.call();
      writeResult(c, Type, r);
      return c.raised() ? d.fail(c) : 0;
    } catch (const qzpjvfail& f) {
      NativeCall c = d.call();
      qzpjvraise(jv, c, f);
      return d.fail(c);
    }
  }
}

engine::native::DirectFn callByMethodDirectOf(std::uint8_t type) {
  switch (type) {
    case kJVoid: return callByMethodDirect<kJVoid>;
    case kJBoolean: return callByMethodDirect<kJBoolean>;
    case kJByte: return callByMethodDirect<kJByte>;
    case kJChar: return callByMethodDirect<kJChar>;
    case kJShort: return callByMethodDirect<kJShort>;
    case kJInt: return callByMethodDirect<kJInt>;
    case kJLong: return callByMethodDirect<kJLong>;
    case kJFloat: return callByMethodDirect<kJFloat>;
    case kJDouble: return callByMethodDirect<kJDouble>;
    default: return nullptr;  // objects and texts make local references: the row's frame
  }
}

NativeEntry callByName(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      UsedList args(jv, c, 5);
      const bool st = readStatic(jv, c, 0);
      const qzpjvref obj = readObject(c, 1, st);
      const std::string cls = requiredText(c, 2), name = requiredText(c, 3), sig = requiredText(c, 4);
      // The list and the result against the signature, before either road
      // reaches Java.
      qzpjvcheckcall(sig, type, args.get(), jv.positionOffset);
      const qzpjvvalue r = link.callByName(type, st, obj, cls, name, sig, args.get());
      if (type != kJVoid) qzpjvpushvalue(c, 6, r);
    });
  };
}

}  // namespace

engine::native::NativeTable qzdjntable(qzpjv& jv) {
  engine::native::NativeTable t;
  // CREATE_ARG_LIST: 1 .. 65535 values.
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink&) {
      std::int32_t n = 0;
      if (!c.getInteger(0, n) || n <= 0 || n > 0xFFFF) qzpjvthrow(8);
      builtin::Args(c).setInteger(1, jv.arglistcreate(static_cast<std::uint16_t>(n)).id);
    });
  });
  // DESTROY_ARG_LIST: an id naming no open list is ignored.
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink&) {
      std::int32_t id = 0;
      if (!c.getInteger(0, id)) qzpjvthrow(7);
      if (id >= 0 && id <= 0xFFFF) jv.arglistdestroy(static_cast<std::uint16_t>(id));
    });
  });
  t.push_back(addArg(jv, kJObjectOfClass));
  for (std::uint8_t type : kAddTypes) t.push_back(addArg(jv, type));
  // GET_CLASS
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      qzpjvvalue v;
      v.type = kJId;
      v.ref = link.findClass(requiredText(c, 0));
      qzpjvpushvalue(c, 1, v);
    });
  });
  // GET_FIELD
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      bool st = false;
      c.getBoolean(0, st);
      const qzpjvref cls = requiredRef(c, 1);
      const std::string name = requiredText(c, 2), sig = requiredText(c, 3);
      qzpjvvalue v;
      v.type = kJId;
      v.ref = link.fieldId(st, cls, name, sig);
      qzpjvpushvalue(c, 4, v);
    });
  });
  // GET_METHOD
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      onlyInProcess(link);
      bool st = false;
      c.getBoolean(0, st);
      const qzpjvref cls = requiredRef(c, 1);
      const std::string name = requiredText(c, 2);
      jv.positionOffset = !st && name != "<init>" ? 1 : 0;
      const std::string sig = requiredText(c, 3);
      qzpjvvalue v;
      v.type = kJId;
      v.ref = link.methodId(st, cls, name, sig);
      qzpjvpushvalue(c, 4, v);
    });
  });
  for (std::uint8_t type : kFieldByIdTypes) t.push_back(getById(jv, type));
  for (std::uint8_t type : kFieldByIdTypes) t.push_back(setById(jv, type));
  for (std::uint8_t type : kCallTypes) t.push_back(callById(jv, type));
  // NEW_OBJECT by class and constructor id
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      UsedList args(jv, c, 2);
      onlyInProcess(link);
      const qzpjvref cls = requiredRef(c, 0), mid = requiredRef(c, 1);
      jv.positionOffset = 0;  // a constructor has no object argument
      qzpjvvalue v;
      v.ref = link.newObjectById(cls, mid, args.get());
      qzpjvpushvalue(c, 3, v);
    });
  });
  t.push_back(addArg(jv, kJObjectOfName));
  for (std::uint8_t type : kFieldByNameTypes) t.push_back(getByName(jv, type));
  for (std::uint8_t type : kFieldByNameTypes) t.push_back(setByName(jv, type));
  for (std::uint8_t type : kCallTypes) t.push_back(callByName(jv, type));
  // NEW_OBJECT by class name and constructor signature
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      UsedList args(jv, c, 2);
      const std::string cls = requiredText(c, 0), sig = requiredText(c, 1);
      jv.positionOffset = 0;  // a constructor has no object argument
      qzpjvcheckcall(sig, kJVoid, args.get(), 0);
      qzpjvvalue v;
      v.ref = link.newObjectByName(cls, sig, args.get());
      qzpjvpushvalue(c, 3, v);
    });
  });
  // The package's own CALL_<type>_METHOD by method id, bound by the body's
  // last pragmas: no Halvec body between the caller and Java.
  for (std::uint8_t type : kCallTypes) {
    const engine::native::DirectFn direct = callByMethodDirectOf(type);
    t.push_back(direct ? NativeEntry(callByMethod(jv, type), {direct, &jv, 3, type != kJVoid}) : callByMethod(jv, type));
  }
  return t;
}

}  // namespace qz
