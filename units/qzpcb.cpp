// The engine callback vector a session hands to the engine: twelve callback
// slots and the defaults a new session starts with.
#include "units/qzpcb.h"

#include <optional>

#include "common/env.h"
#include "db/host.h"
#include "units/qzpbv.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzpol.h"

namespace qz {

namespace {

// Supplies the default callbacks of a session and copies callback slots in and out of its vector.
// The host-variable callbacks that take a number go through one lookup, which pushes the error for
// an unknown number, so they only return the code; bvdir alone skips it. qzpcbinit installs the
// defaults, and qzpcbset and qzpcbget later exchange chosen slots through a shared mask-driven
// copy. The object finder works apart from the variables, on the open library its namespace
// belongs to.
qzpbv* numbered(common::Env& env, qzpcx& cx, std::uint32_t number) {
  qzpbv* v = qzpbvlookup(env, &cx, number);
  if (!v) env.errors().push(kQzpcbNoNumber);
  return v;
}

common::MsgCode bvref(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t& number) {
  if (!qzpbvfind(env, &cx, name, number)) {
    number = 0;
    return kQzpcbNoName;
  }
  return 0;
}

// Accepts the reported mode and drops it, so a compile that reports directions changes nothing in
// the variable.
common::MsgCode bvdir(common::Env&, qzpcx&, std::uint32_t, std::uint32_t) { return 0; }

common::MsgCode bvinfo(common::Env& env, qzpcx& cx, std::uint32_t number, qzpcbinfo& info) {
  qzpbv* v = numbered(env, cx, number);
  if (!v) return kQzpcbNoNumber;
  info.datatype = v->datatype;
  info.size = v->size;
  info.mode = v->mode;
  info.word = 0;
  info.attr1 = v->attr1;
  info.attr2 = v->attr2;
  return 0;
}

common::MsgCode bvlookup(common::Env& env, qzpcx& cx, std::uint32_t number, qzpbvattrs& attrs) {
  qzpbv* v = numbered(env, cx, number);
  if (!v) return kQzpcbNoNumber;
  return qzpbvget(env, *v, attrs);
}

common::MsgCode bvget(common::Env& env, qzpcx& cx, std::uint32_t number, qzpcbbuffer& out) {
  qzpbv* v = numbered(env, cx, number);
  if (!v) return kQzpcbNoNumber;
  qzpbvattrs a;
  a.mask = kQzpbvBuffer | kQzpbvIndicatorAddress | kQzpbvSize;
  if (common::MsgCode rc = qzpbvget(env, *v, a)) return rc;
  out.data = a.buffer;
  // Points at the variable's own length field, not at a copy, so a write through it changes the
  // variable. The outputs are filled only after qzpbvget succeeds.
  out.length = &v->length;
  out.indicator = a.indicatorAddress;
  out.size = a.size;
  return 0;
}

common::MsgCode bvset(common::Env& env, qzpcx& cx, std::uint32_t number, std::span<const std::uint8_t> value,
                      std::int16_t indicator, std::int32_t& result) {
  // Cleared before the lookup, so an unknown number is told by the return code alone; qzpcbwrite
  // tests that code before it reads the result.
  result = 0;
  qzpbv* v = numbered(env, cx, number);
  if (!v) return kQzpcbNoNumber;
  qzpbvattrs a;
  a.mask = kQzpbvValue;
  a.indicator = indicator;
  a.buffer = const_cast<std::uint8_t*>(value.data());  // only read from
  // The length field is 16 bits wide. qzpcbwrite turns away values above 32767 bytes before they
  // reach this cast.
  a.length = static_cast<std::int16_t>(value.size());
  return qzpbvset(env, *v, a);
}

int execute(common::Env&, qzpcx&, db::Host& host, int cursor) { return host.execute(cursor); }

int fetch(common::Env&, qzpcx&, db::Host& host, int cursor, int rows) { return host.fetch(cursor, rows); }

// An item of the open library the namespace was made for. An item an older
// version stored as a debug stub is not one.
void* obfind(common::Env& env, qzpcx& cx, qzpns& ns, qzpli*& library, std::string_view name, std::uint32_t kind,
             std::uint32_t& type, std::uint32_t& itemKind) {
  auto* ol = reinterpret_cast<qzpol*>(ns.owner);
  if (!ol || !ol->storage) return nullptr;
  qzpli& storage = *ol->storage;
  const qzplic* item = qzplicfind(storage, name, kind);
  if (!item) return nullptr;
  std::optional<store::Bytes> bytes;
  {
    common::ErrorFrame unreadable(env.errors());
    // Reads the bytes under the item's own name and kind rather than the requested ones. A failed
    // read ends as nullptr, which the caller sees as no such item.
    bytes = qzplifind(env, storage, item->name, item->kind);
  }
  if (!bytes) return nullptr;
  qzpepgetattrs info;
  info.mask = kQzpepGetVersion | kQzpepGetDebugStub;
  {
    common::ErrorFrame unreadable(env.errors());
    // Unreadable flags: the item is given without its type and library.
    if (qzpepget(env, cx, *bytes, info)) return const_cast<qzplic*>(item);
  }
  if (info.version <= 8 && info.debugStub) return nullptr;
  // The three outputs are set only from here on, so the earlier returns leave the caller's values
  // as they came in.
  type = kQzpnsrOpenLibrary;
  library = &storage;
  itemKind = item->kind;
  return const_cast<qzplic*>(item);
}

}  // namespace

void qzpcbinit(qzpcb& cb, bool toolSession) {
  cb.bvref = bvref;
  cb.bvdir = bvdir;
  cb.bvinfo = bvinfo;
  // For other sessions the slot is not touched; it is empty in a newly made qzpcb.
  if (toolSession) cb.bvlookup = bvlookup;
  cb.bvget = bvget;
  cb.bvset = bvset;
  cb.execute = execute;
  cb.fetch = fetch;
  cb.obfind = obfind;
  cb.obload = nullptr;
  cb.reserved10 = nullptr;
  cb.reserved11 = nullptr;
  cb.toolForm = toolSession;
}

namespace {

// Copies the slots the mask names from one set of slots to the other.
void copySlots(std::uint32_t mask, const qzpcbslots& from, qzpcbslots& to) {
  // The bits do not follow the slot numbers, so they must come from kQzpcbBits: a mask of 0x108
  // copies slot 3 (0x100) and slot 4 (0x8). A named slot that is empty in the source empties the
  // target; a slot not named keeps its value.
  auto take = [mask](std::size_t slot, const auto& src, auto& dst) {
    if (mask & kQzpcbBits[slot]) dst = src;
  };
  take(0, from.bvref, to.bvref);
  take(1, from.bvdir, to.bvdir);
  take(2, from.bvinfo, to.bvinfo);
  take(3, from.bvlookup, to.bvlookup);
  take(4, from.bvget, to.bvget);
  take(5, from.bvset, to.bvset);
  take(6, from.execute, to.execute);
  take(7, from.fetch, to.fetch);
  take(8, from.obfind, to.obfind);
  take(9, from.obload, to.obload);
  take(10, from.reserved10, to.reserved10);
  take(11, from.reserved11, to.reserved11);
}

}  // namespace

common::MsgCode qzpcbset(common::Env&, qzpcb& cb, const qzpcbattrs& attrs) {
  // Only the shared slot part is copied, so libraryNamed and toolForm stay as they are whatever
  // the mask holds.
  copySlots(attrs.mask, attrs, cb);
  return 0;
}

common::MsgCode qzpcbget(common::Env&, const qzpcb& cb, qzpcbattrs& attrs) {
  copySlots(attrs.mask, cb, attrs);
  return 0;
}

}  // namespace qz
