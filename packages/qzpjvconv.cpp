// Java values to and from the arguments of a native call: the range.
#include "packages/qzpjvconv.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "core/number.h"
#include "packages/builtin/bltargs.h"
#include "packages/qzpjvlink.h"

namespace qz {

namespace {

using engine::native::NativeCall;

// Tries the cheap inline read first and goes through core::Number only when the argument is not
// held as a whole number. Both paths apply the same bounds, so for kJInt the value 2147483648 ends
// as code 4 whichever way it is held. A fraction has a code of its own, 5.
std::int64_t wholeNumber(NativeCall& c, std::size_t i, int position, std::int64_t lo, std::int64_t hi) {
  if (std::int64_t v = 0; c.getWhole(i, v)) {
    if (v < lo || v > hi) qzpjvthrow(4, position);
    return v;
  }
  core::Number n;
  if (!c.getNumber(i, n)) return 0;  // NULL gives zero
  if (!n.isInteger()) qzpjvthrow(5, position);
  const core::Result<std::int64_t> v = n.toInt64();
  // toInt64 can fail for an integer too large for 64 bits, so its result is tested before *v is
  // read.
  if (!v.ok() || *v < lo || *v > hi) qzpjvthrow(4, position);
  return *v;
}

// Range check for kJFloat and kJDouble. NULL gives 0. The un-narrowed double is returned even when
// single is set, and the caller does the cast.
double realNumber(NativeCall& c, std::size_t i, int position, bool single) {
  core::Number n;
  if (!c.getNumber(i, n)) return 0;
  const double d = n.toDouble();
  const double max = single ? FLT_MAX : DBL_MAX;
  if (!std::isfinite(d) || std::fabs(d) > max) qzpjvthrow(4, position);  // overflow
  const double narrowed = single ? static_cast<double>(static_cast<float>(d)) : d;
  // A nonzero NUMBER must not turn silently into zero. With single set, 1e-50 is a fine double but
  // becomes 0 as a float, so it ends as code 4; a true zero passes because n.isZero() holds.
  if (narrowed == 0 && !n.isZero()) qzpjvthrow(4, position);  // underflow
  return d;
}

// Serves BYTE, CHAR and SHORT, which are read as 32-bit integers, so only the range is left to
// check before the caller narrows the value. For kJByte, 128 ends as code 4 instead of wrapping to
// -128.
std::int32_t smallInteger(NativeCall& c, std::size_t i, int position, std::int32_t lo, std::int32_t hi) {
  std::int32_t v = 0;
  if (!c.getInteger(i, v)) return 0;
  if (v < lo || v > hi) qzpjvthrow(4, position);
  return v;
}

}  // namespace

qzpjvref qzpjvref_at(NativeCall& c, std::size_t index) {
  builtin::Args a(c);
  builtin::HandleId id = 0;
  if (!a.handle(index, id) || id == 0) return 0;
  // A value that is no id (negative, fractional) names no reference: the
  // link refuses it as it refuses a stale id.
  return id < 0 ? ~qzpjvref{0} : static_cast<qzpjvref>(id);
}

qzpjvref qzpjvref_number(const engine::native::RecordView& r, std::size_t k) {
  // A whole number was read inline already.
  core::Number n;
  if (!r.getNumber(k, n)) return 0;
  const core::Result<std::int64_t> v = n.toInt64();
  // A number that does not convert is treated like a negative one, so both end as the all-ones
  // reference and not as 0, which would mean null.
  const std::int64_t id = v.ok() ? *v : -1;
  return id < 0 ? ~qzpjvref{0} : static_cast<qzpjvref>(id);
}

// Needs jv.link for types 11 and 12, so it has to run inside qzpjvicd, which makes the link first.
qzpjvvalue qzpjvpopvalue(qzpjv& jv, NativeCall& c, std::size_t& index, std::uint8_t type, int position) {
  const int pos = position + jv.positionOffset;
  const std::size_t i = index++;
  qzpjvvalue v;
  v.type = type;
  switch (type) {
    case kJObject:
      v.ref = qzpjvref_at(c, i);
      break;
    case kJObjectOfClass: {
      // The value is stored as a plain kJObject, since the later signature checks know only
      // kJObject and kJString as reference kinds.
      v.type = kJObject;
      v.ref = qzpjvref_at(c, i);
      // The class slot is consumed before the null test, so that index ends past both slots for a
      // null object too and the next argument is read from the right place.
      const qzpjvref cls = qzpjvref_at(c, index++);
      if (v.ref == 0) break;  // a null object passes without the check
      if (cls == 0 || !jv.link->isInstanceOf(v.ref, cls)) qzpjvthrow(6, pos);
      break;
    }
    case kJObjectOfName: {
      v.type = kJObject;
      v.ref = qzpjvref_at(c, i);
      if (!jv.link->inProcess()) {
        // The controller checks the argument's class against the method.
        ++index;
        break;
      }
      std::string name;
      // In process the class name is required even when the object is null: a NULL name ends as
      // code 7 before the object is looked at.
      if (!c.getText(index++, name)) qzpjvthrow(7);
      if (v.ref == 0) break;
      const qzpjvref cls = jv.link->findClass(name);
      if (!jv.link->isInstanceOf(v.ref, cls)) qzpjvthrow(6, pos);
      break;
    }
    case kJString: {
      std::string s;
      if (c.getText(i, s)) v.text = std::move(s);
      break;
    }
    case kJBoolean: {
      bool b = false;
      // NULL has no Java counterpart for a primitive, so it becomes false, as it becomes 0 for the
      // numeric types.
      v.z = c.getBoolean(i, b) && b;
      break;
    }
    case kJByte:
      v.b = static_cast<std::int8_t>(smallInteger(c, i, pos, -128, 127));
      break;
    case kJChar:
      v.c = static_cast<std::uint16_t>(smallInteger(c, i, pos, 0, 65535));
      break;
    case kJShort:
      v.s = static_cast<std::int16_t>(smallInteger(c, i, pos, -32768, 32767));
      break;
    case kJInt:
      v.i = static_cast<std::int32_t>(wholeNumber(c, i, pos, INT32_MIN, INT32_MAX));
      break;
    case kJLong:
      v.j = wholeNumber(c, i, pos, INT64_MIN, INT64_MAX);
      break;
    case kJFloat:
      v.f = static_cast<float>(realNumber(c, i, pos, true));
      break;
    case kJDouble:
      v.d = realNumber(c, i, pos, false);
      break;
    default:
      // Reached by kJVoid, kJId and unknown codes, none of which can be read from an argument.
      qzpjvthrowtext(9, "value type " + std::to_string(type) + " cannot be read");
  }
  return v;
}

// Reads only the union member that belongs to v.type, so the type must match the member that was
// filled in.
void qzpjvpushvalue(NativeCall& c, std::size_t i, const qzpjvvalue& v) {
  builtin::Args a(c);
  switch (v.type) {
    case kJObject:
    case kJId:
      a.setHandle(i, static_cast<builtin::HandleId>(v.ref));
      return;
    case kJString:
      // An empty Java string comes back as NULL, as every empty text is.
      if (v.text && !v.text->empty()) {
        a.setText(i, *v.text);
      } else {
        a.setNull(i);
      }
      return;
    case kJBoolean: a.setBoolean(i, v.z); return;
    case kJByte: a.setInteger(i, v.b); return;
    case kJChar: a.setInteger(i, v.c); return;
    case kJShort: a.setInteger(i, v.s); return;
    case kJInt: a.setWhole(i, v.i); return;
    case kJLong: a.setWhole(i, v.j); return;
    case kJFloat:
    case kJDouble: {
      const double d = v.type == kJFloat ? static_cast<double>(v.f) : v.d;
      const core::Result<core::Number> n = core::Number::fromDouble(d);
      // Not every double has a NUMBER form. When fromDouble refuses one, the call fails with code
      // 4 and nothing is written to the slot.
      if (!n.ok()) qzpjvthrowtext(4, "the Java result " + std::to_string(d) + " does not fit a NUMBER");
      a.setNumber(i, *n);
      return;
    }
    default:
      return;  // void: nothing to write
  }
}

}  // namespace qz
