// The navigator's clipboard: program units in their stored form as one item of the private clipboard format.
#include "navigator/qzoclip.h"

#include "common/env.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "toolkit/clipboard.h"
#include "ui/qzucx.h"
#include "units/qzpep.h"
#include "units/qzppu.h"

namespace nav {

namespace {

// Turns program units into byte records and back, for the system clipboard or for a plain string
// of bytes. Both ways out, copyUnits and clipItem, encode through recordsOf; both ways in,
// pasteUnits and pasteItem, end in fromRecords, with read failures translated by readError.
// Failures are left pending in the environment's error list as well as returned, and kOptions is
// shared by encoding and decoding so that the two agree.
constexpr qz::qzpepoptions kOptions{kClipMaskA, kClipMaskB, 0};

common::MsgCode fail(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

std::span<const std::uint8_t> bytesOf(const std::string& r) {
  return {reinterpret_cast<const std::uint8_t*>(r.data()), r.size()};
}

// The units' stored forms; false with the encoder's error pending.
bool recordsOf(common::Env& env, std::span<qz::qzppu* const> units, std::vector<std::string>& records) {
  for (qz::qzppu* u : units) {
    auto bytes = qz::qzpepencode(env, *u, kOptions);
    if (!bytes) return false;
    records.emplace_back(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  return true;
}

common::MsgCode fromRecords(common::Env& env, qz::qzpcx& cx, qz::qzpns* ns, const std::vector<std::string>& records,
                            std::vector<qz::qzppu*>* made) {
  if (records.empty()) return fail(env, kOclNothing);
  // Every record is read in full before the first unit is made.
  for (const std::string& r : records) {
    qz::qzpep record;
    bool damaged = false;
    {
      // The trial read has an error frame of its own, and the block closes before fail runs, so
      // kOclDamaged is pushed outside that frame.
      common::ErrorFrame quiet(env.errors());
      damaged = qz::qzpepdget(env, cx, bytesOf(r), record) != 0;
    }
    if (damaged) return fail(env, kOclDamaged);
  }
  for (const std::string& r : records) {
    // The count taken before decoding tells a silent null from a failure: 2 errors before and 2
    // after give kOclNothing, 3 after give the last error's code.
    const int before = env.errors().count();
    qz::qzppu* u = qz::qzpepdecode(env, cx, ns, bytesOf(r), kOptions);
    // No unit and nothing said: the user kept the unit the paste would have
    // replaced. The record was read whole above, so it is not damaged.
    if (!u && env.errors().count() == before) return fail(env, kOclNothing);
    // The fallback keeps a missing unit from being returned as 0. Units made from earlier records
    // are not undone: if the third record fails, the first two stay made and listed in made.
    if (!u) return env.errors().last() ? env.errors().last() : fail(env, kOclDamaged);
    if (made) made->push_back(u);
  }
  return 0;
}

common::MsgCode readError(common::Env& env, toolkit::clip::ReadError e) {
  using R = toolkit::clip::ReadError;
  if (e == R::NoItem || e == R::WrongKind) return fail(env, kOclNothing);
  return fail(env, kOclDamaged);
}

}  // namespace

std::string clipItem(common::Env& env, std::span<qz::qzppu* const> units) {
  std::vector<std::string> records;
  if (!recordsOf(env, units, records)) return {};
  std::string item = toolkit::clip::encode(kClipUnits, records);
  if (item.empty()) fail(env, kOclDamaged);
  return item;
}

common::MsgCode pasteItem(common::Env& env, qz::qzpcx& cx, qz::qzpns* ns, std::string_view bytes,
                          std::vector<qz::qzppu*>* made) {
  std::vector<std::string> records;
  const auto e = toolkit::clip::decode(bytes, kClipUnits, records);
  if (e != toolkit::clip::ReadError::None) return readError(env, e);
  return fromRecords(env, cx, ns, records, made);
}

common::MsgCode copyUnits(Navigator& nav, const std::vector<outline::Node>& nodes) {
  common::Env& env = nav.ui().env();
  std::vector<qz::qzppu*> units;
  for (outline::Node n : nodes)
    if (qz::qzppu* u = unitOf(nav, n)) units.push_back(u);
  // Nodes that show no unit were skipped; if none is left, the clipboard keeps what it held.
  if (units.empty()) return 0;
  std::vector<std::string> records;
  if (!recordsOf(env, units, records)) return env.errors().last();
  if (toolkit::clip::put(kClipUnits, records) != toolkit::Status::Ok) return nav.ui().pushStatus(toolkit::Status::Refused);
  return 0;
}

common::MsgCode pasteUnits(Navigator& nav, qz::qzpns* ns) {
  common::Env& env = nav.ui().env();
  std::vector<std::string> records;
  const auto e = toolkit::clip::get(kClipUnits, records);
  common::MsgCode rc = e != toolkit::clip::ReadError::None ? readError(env, e)
                                                           : fromRecords(env, nav.ui().cx(), ns, records, nullptr);
  // Both paths to this code push it through fail, so one pop takes back just that entry. The
  // caller still gets the code and can tell it from a paste that made units.
  if (rc == kOclNothing) {
    env.errors().pop();  // nothing to paste is no error
    return kOclNothing;
  }
  return rc;
}

bool clipboardHolds(Navigator&, std::uint32_t kind) {
  std::vector<std::string> records;
  // Reads the whole item, so a damaged one, or one with no records, counts as not held.
  return toolkit::clip::get(kind, records) == toolkit::clip::ReadError::None && !records.empty();
}

void enableUnitsPaste(Navigator& nav, outline::NodeEventRecord& e) {
  // With no node or several, the paste bit stays as the caller set it.
  if (e.nodes.size() != 1) return;
  if (clipboardHolds(nav, kClipUnits)) e.enableWord |= 0x2000;
  else e.enableWord &= ~0x2000u;
}

}  // namespace nav
