// Host variables: bind variables that live in the session rather than in a program unit.
#include "units/qzpbv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/env.h"
#include "units/qzpbr.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

// Keeps the session's host variables in a list whose places serve as their numbers. Create fills
// the first empty place or appends, find and lookup go from a name or a number to the variable,
// and destroy leaves an empty place behind and has qzpbrinvalidate deal with the units whose bind
// references carry that number. Get and set move properties between a variable and a descriptor as
// its mask asks, and set can also store a value in the buffer. Without a session or a list,
// look-ups find nothing and create gives null.
common::List<qzpbv>* listOf(qzpcx* cx) { return cx ? cx->hostVariables.get() : nullptr; }

std::optional<std::string> textOf(const qzpcxtext& slot, bool companion) {
  return unitint::takeText(slot, companion);
}

}  // namespace

// Compares names exactly, in list order, and skips emptied places. The number is written only on a
// hit, so callers must not read it after a null result.
qzpbv* qzpbvfind(common::Env&, qzpcx* cx, std::string_view name, std::uint32_t& number) {
  common::List<qzpbv>* list = listOf(cx);
  if (!list) return nullptr;
  for (std::size_t i = 0; i < list->count(); ++i) {
    qzpbv* v = list->at(i);
    if (v && v->name == name) {
      number = static_cast<std::uint32_t>(i + 1);
      return v;
    }
  }
  return nullptr;
}

// The range is tested on the signed 64-bit number before it is narrowed to an index. With three
// places, 3 reads index 2, while 0, -1 and 4 give null; an emptied place gives null too.
qzpbv* qzpbvlookup(common::Env&, qzpcx* cx, std::int64_t number) {
  common::List<qzpbv>* list = listOf(cx);
  if (!list || number < 1 || static_cast<std::uint64_t>(number) > list->count()) return nullptr;
  return list->at(static_cast<std::size_t>(number - 1));
}

// The variable is built completely before it touches the list, so a duplicate name or an unknown
// datatype frees it and leaves the list and the number as they were.
qzpbv* qzpbvcreate(common::Env& env, qzpcx* cx, const qzpbvattrs& a, std::uint32_t& number) {
  common::List<qzpbv>* list = listOf(cx);
  auto v = std::make_unique<qzpbv>();
  if (a.mask & kQzpbvName) {
    auto n = textOf(a.name, a.mask & kQzpbvNameLength);
    v->name = n.value_or("");
  } else {
    // Every variable created without the name bit asks for this same name, so a second one is
    // refused while the first is still in the list.
    v->name = "foo";
  }
  std::uint32_t existing = 0;
  if (qzpbvfind(env, cx, v->name, existing)) {
    env.errors().push(kQzpbvExists, {v->name});
    return nullptr;
  }
  if (a.mask & kQzpbvSecond) v->second = textOf(a.second, a.mask & kQzpbvSecondLength);
  v->mode = (a.mask & kQzpbvMode) ? a.mode : 3;
  v->indicator = -1;
  v->datatype = (a.mask & kQzpbvType) ? a.datatype : kQzpbvNumber;
  if (a.mask & kQzpbvAttr1) v->attr1 = a.attr1;
  if (a.mask & kQzpbvAttr2) v->attr2 = a.attr2;
  // A size of zero or below takes the default.
  const std::int16_t given = (a.mask & kQzpbvSize) && a.size > 0 ? a.size : 256;
  switch (v->datatype) {
    // The buffer has one byte more than the size, for the closing NUL that qzpbvset writes: size
    // 10 gives 11 bytes, and no size gives 257.
    case kQzpbvChar:
      v->size = given;
      v->buffer.assign(static_cast<std::size_t>(given) + 1, 0);
      break;
    // NUMBER and DATE have fixed sizes; a size in the descriptor is ignored for them.
    case kQzpbvNumber:
      v->size = 23;
      v->buffer.assign(23, 0);
      break;
    case kQzpbvDate:
      v->size = 7;
      v->buffer.assign(7, 0);
      break;
    case kQzpbvRaw:
      v->size = given;
      v->buffer.assign(static_cast<std::size_t>(given), 0);
      break;
    default:
      env.errors().push(kQzpbvBadType);
      return nullptr;
  }
  // Tested after the datatype, so an unknown type is reported even when there is no list to hold
  // the variable.
  if (!list) return nullptr;
  qzpbv* raw = v.release();
  // An emptied place is used again before the list grows: with place 2 of 3 empty, the new
  // variable becomes number 2 and the count stays 3. Removing and inserting at the same index
  // keeps the other numbers unchanged.
  for (std::size_t i = 0; i < list->count(); ++i) {
    if (!list->at(i)) {
      list->removeAt(i);
      list->insertAt(i, raw);
      number = static_cast<std::uint32_t>(i + 1);
      return raw;
    }
  }
  list->append(raw);
  number = static_cast<std::uint32_t>(list->count());
  return raw;
}

common::MsgCode qzpbvget(common::Env&, qzpbv& v, qzpbvattrs& a) {
  auto give = [](const std::optional<std::string>& t, qzpcxtext& slot, bool text, bool comp) {
    unitint::giveText(t, slot, text, comp);
  };
  give(v.name, a.name, a.mask & kQzpbvName, a.mask & kQzpbvNameLength);
  if (a.mask & kQzpbvType) a.datatype = v.datatype;
  if (a.mask & kQzpbvBuffer) a.buffer = v.data();
  give(v.second, a.second, a.mask & kQzpbvSecond, a.mask & kQzpbvSecondLength);
  if (a.mask & kQzpbvIndicator) a.indicator = v.indicator;
  // This address and the status address point into the variable itself, so they are valid only
  // while it lives.
  if (a.mask & kQzpbvIndicatorAddress) a.indicatorAddress = &v.indicator;
  if (a.mask & kQzpbvSize) a.size = v.size;
  if (a.mask & kQzpbvLength) a.length = v.length;
  if (a.mask & kQzpbvMode) a.mode = v.mode;
  if (a.mask & kQzpbvStatus) a.status = v.status;
  if (a.mask & kQzpbvStatusAddress) a.statusAddress = &v.status;
  if (a.mask & kQzpbvAttr1) a.attr1 = v.attr1;
  if (a.mask & kQzpbvAttr2) a.attr2 = v.attr2;
  return 0;
}

common::MsgCode qzpbvset(common::Env&, qzpbv& v, const qzpbvattrs& a) {
  if (a.mask & kQzpbvName) v.name = textOf(a.name, a.mask & kQzpbvNameLength).value_or("");
  if (a.mask & kQzpbvType) v.datatype = a.datatype;
  // Only the pointer is kept, so the memory must outlive its use here. A null pointer makes data()
  // return the variable's own buffer again.
  if (a.mask & kQzpbvBuffer) v.outside = a.buffer;
  if (a.mask & kQzpbvSecond) v.second = textOf(a.second, a.mask & kQzpbvSecondLength);
  if (a.mask & kQzpbvIndicator) v.indicator = a.indicator;
  if (a.mask & kQzpbvLength) v.length = a.length;
  if (a.mask & kQzpbvMode) v.mode = a.mode;
  if (a.mask & kQzpbvValue) {
    v.indicator = a.indicator;
    // A nonzero indicator is stored alone, and the buffer and length keep their old contents. With
    // 0 the length is cut to the size: 12 bytes offered to a variable of size 10 store 10.
    if (v.indicator == 0) {
      // A negative length stores nothing.
      std::int16_t n = std::max<std::int16_t>(0, std::min(v.size, a.length));
      v.length = n;
      std::uint8_t* dst = v.data();
      const bool copies = v.datatype == kQzpbvChar || v.datatype == kQzpbvNumber ||
                          v.datatype == kQzpbvDate || v.datatype == kQzpbvRaw;
      if (copies && n > 0 && a.buffer && dst) std::memcpy(dst, a.buffer, static_cast<std::size_t>(n));
      // The own buffer has room for the NUL; a buffer from outside only
      // when the value leaves some.
      if (v.datatype == kQzpbvChar && dst && (!v.outside || n < v.size)) dst[n] = 0;
    }
  }
  return 0;
}

common::MsgCode qzpbvdestroy(common::Env& env, qzpcx* cx, qzpbv* var) {
  if (!var) return 0;
  // Only what this call pushed is its result, not an older error.
  const int before = env.errors().count();
  // Takes the variable over whether or not it is in the list, and frees it on return, after the
  // invalidation below has run.
  std::unique_ptr<qzpbv> owned(var);
  if (common::List<qzpbv>* list = listOf(cx)) {
    long at = list->indexOf(var);
    if (at >= 0) {
      // The place is emptied before units are invalidated, so a look-up by this number during that
      // work finds null. The null entry keeps later variables at their numbers.
      list->removeAt(static_cast<std::size_t>(at));
      list->insertAt(static_cast<std::size_t>(at), nullptr);
      std::array<std::uint32_t, 1> number{static_cast<std::uint32_t>(at + 1)};
      common::ErrorFrame frame(env.errors());
      qzpbrinvalidate(env, cx, number, {});
    }
  }
  return env.errors().count() > before ? env.errors().last() : 0;
}

}  // namespace qz
