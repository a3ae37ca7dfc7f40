// The native tables of QNT_JAVA (37 rows) and JNI (91 rows).
#include "packages/qzdjv.h"

#include <array>

#include "packages/builtin/bltargs.h"
#include "packages/qzpjvconv.h"
#include "packages/qzpjvicd.h"

namespace qz {

namespace {

using engine::native::NativeCall;
using engine::native::NativeEntry;

// Element types of the array rows, in row order.
constexpr std::array<std::uint8_t, 10> kElementTypes{kJObject, kJByte, kJChar, kJShort, kJInt,
                                                     kJLong,   kJFloat, kJDouble, kJString, kJBoolean};
// NEW_<type>_ARRAY rows after NEW_OBJECT_ARRAY.
constexpr std::array<std::uint8_t, 9> kNewArrayTypes{kJByte,  kJChar,   kJShort,  kJInt,    kJLong,
                                                     kJFloat, kJDouble, kJString, kJBoolean};

// Reads argument i, counted from zero, as a reference and refuses 0. position is the same argument
// counted from 1 for the error, so callers pass pairs such as (0, 1) and (1, 2). The callers use
// the result unchecked and so rely on qzpjvthrow not returning.
qzpjvref required(NativeCall& c, std::size_t i, int position) {
  const qzpjvref r = qzpjvref_at(c, i);
  if (r == 0) qzpjvthrow(2, position);
  return r;
}

// Same pairing of i and position as in required. Only an unreadable integer is refused here; the
// range is left to the caller, as newArray does for lengths.
std::int32_t requiredInteger(NativeCall& c, std::size_t i, int position) {
  std::int32_t v = 0;
  if (!c.getInteger(i, v)) qzpjvthrow(2, position);
  return v;
}

// Builds the row for one element type. The row copies type but holds jv by reference, so the table
// must not outlive the Java state.
NativeEntry newArray(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      const std::int32_t length = requiredInteger(c, 0, 1);
      // Zero is refused as well as negative lengths, so the smallest array has one element.
      if (length <= 0) qzpjvthrow(3);
      std::string cls;
      // Index of the output argument: (length, out) for plain types, (length, class, out) for
      // objects, which moves it from 1 to 2.
      std::size_t out = 1;
      if (type == kJObject) {
        // A class lookup needs a name: a NULL one is refused before Java.
        if (!c.getText(1, cls)) qzpjvthrow(7);
        out = 2;
      }
      qzpjvvalue v;
      v.ref = link.newArray(type, length, cls);
      qzpjvpushvalue(c, out, v);
    });
  };
}

// Arguments are the array, the position and the output, at indexes 0, 1 and 2. Both inputs are
// checked before link is asked for the element.
NativeEntry getElement(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      const qzpjvref arr = required(c, 0, 1);
      const std::int32_t pos = requiredInteger(c, 1, 2);
      qzpjvpushvalue(c, 2, link.getElement(type, arr, pos));
    });
  };
}

NativeEntry setElement(qzpjv& jv, std::uint8_t type) {
  return [&jv, type](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      const qzpjvref arr = required(c, 0, 1);
      const std::int32_t pos = requiredInteger(c, 1, 2);
      // The offset lives in the state shared by all rows, so it is set here rather than inherited
      // from whatever ran before.
      jv.positionOffset = 0;
      std::size_t at = 2;
      // The value starts at argument index 2, which is position 3 counted from 1; type decides how
      // it is read.
      const qzpjvvalue v = qzpjvpopvalue(jv, c, at, type, 3);
      link.setElement(arr, pos, v);
    });
  };
}

}  // namespace

// Rows are found by their place, so the push order is the contract: 2 global reference rows, 4
// state rows, 1 length row, then 10 each for new, get and set, 37 in all. Reordering a type array
// moves rows too.
engine::native::NativeTable qzdjvtable(qzpjv& jv) {
  engine::native::NativeTable t;
  // NEW_GLOBAL_REF
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      qzpjvvalue v;
      v.ref = link.newGlobalRef(required(c, 0, 1));
      qzpjvpushvalue(c, 1, v);
    });
  });
  // DELETE_GLOBAL_REF
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) { link.deleteGlobalRef(required(c, 0, 1)); });
  });
  // LAST_EXCEPTION, CLEAR_EXCEPTION, LAST_ERROR, CLEAR_ERROR: the state's
  // own fields, so they work while Java cannot start.
  t.push_back([&jv](NativeCall& c) {
    qzpjvvalue v;
    v.ref = jv.pendingException;
    qzpjvpushvalue(c, 0, v);
  });
  t.push_back([&jv](NativeCall&) {
    jv.pendingException = 0;
    // There may be no link yet, and clearing must still work then; when there is one, its
    // exception is cleared along with the state's copy.
    if (jv.link) jv.link->clearException();
  });
  t.push_back([&jv](NativeCall& c) {
    builtin::Args a(c);
    // An empty message means no error is stored, and the caller sees NULL for it.
    if (jv.lastError.empty()) {
      a.setNull(0);
    } else {
      a.setText(0, jv.lastError);
    }
  });
  t.push_back([&jv](NativeCall&) { jv.lastError.clear(); });
  // GET_ARRAY_LENGTH
  t.push_back([&jv](NativeCall& c) {
    qzpjvicd(jv, c, [&](qzpjvlink& link) {
      builtin::Args(c).setInteger(1, link.arrayLength(required(c, 0, 1)));
    });
  });
  t.push_back(newArray(jv, kJObject));
  for (std::uint8_t type : kNewArrayTypes) t.push_back(newArray(jv, type));
  for (std::uint8_t type : kElementTypes) t.push_back(getElement(jv, type));
  for (std::uint8_t type : kElementTypes) t.push_back(setElement(jv, type));
  return t;
}

}  // namespace qz

#include <mutex>

#include "packages/builtin/bltsession.h"

namespace qz {

namespace {

// The process-wide controller name; read and write it only with the mutex held, since sessions may
// be made on other threads.
struct Controller {
  std::mutex mutex;
  std::string name;
};
Controller& controller() {
  static Controller c;
  return c;
}

}  // namespace

void qzdjvsetcontroller(std::string_view name) {
  std::lock_guard lock(controller().mutex);
  controller().name = name;
}

void qzdjvregisterimages(builtin::PackageSession& packages) {
  for (int image : {27, 28, 29, 30}) packages.registerImage(image);
}

void qzdjvregister() {
  static std::once_flag once;
  std::call_once(once, [] {
    builtin::addNativeProvider([](builtin::PackageSession& packages) {
      std::string name;
      {
        // Copies the name inside a short scope, so the lock is not held while the Java state is
        // created.
        std::lock_guard lock(controller().mutex);
        name = controller().name;
      }
      std::shared_ptr<qzpjv> jv = qzpjvcreate(packages.env(), name.empty() ? nullptr : name.c_str());
      // Both tables refer to the same *jv, so a reference or pending exception set through one
      // package is seen by the other. The rows do not own it, which is why the session must keep
      // jv.
      packages.addNatives("QNT_JAVA", qzdjvtable(*jv));
      packages.addNatives("JNI", qzdjntable(*jv));
      // Released with the session: its references, its controller link.
      packages.keep(std::move(jv));
    });
  });
}

}  // namespace qz
