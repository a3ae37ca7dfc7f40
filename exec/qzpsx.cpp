// Stop records: the engine-side part of a debug action.
#include "exec/qzpsx.h"

#include "common/env.h"
#include "engine/run.h"
#include "exec/qzpxc.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr int kResultServerTooOld = 21;
// Versions are packed with the major number from bit 24, the second from bit 20 and the third from
// bit 12, so 7.3.4 is 7<<24 | 3<<20 | 4<<12 and plain integer comparison orders them.
constexpr std::uint32_t kFirstWithLines = 0x7304000;  // 7.3.4
constexpr std::uint32_t kGapFrom = 0x8000000;         // 8.0.0
constexpr std::uint32_t kGapTo = 0x8004000;           // 8.0.4

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// The location of a line record: the unit is loaded into the engine
// session, then the engine installs an active break location at the line.
common::MsgCode installLine(common::Env& env, qzpcx& cx, qzpsx& rec) {
  qzppu* unit = rec.unit;
  qzhvsinstance* in = qzhvsof(cx);
  // A unit left invalid (by DDL, or by a connect that dropped what it
  // read) compiles again here, as at its next call.
  if (unit && !unit->checked) qzpxccompiled(env, cx, *unit);
  if (!unit || !unit->checked || !in || !in->currentSession()) return pushed(env, kQzpsxNotCompiled);
  {
    common::ErrorFrame quiet(env.errors());
    if (qzpxcload(env, cx, *in->currentSession(), *unit)) return pushed(env, kQzpsxNotCompiled);
  }
  std::uint32_t location = 0;
  const auto line = static_cast<std::uint32_t>(rec.line);
  // Marks a call that brought back no engine result. It must stay apart from the results
  // themselves, which are 0 for success and positive numbers for qzpsxdrr.
  constexpr int kFailed = -1;
  const int r = qzfcadebugcall(env, cx, kFailed, [&](qzfcadebugger& d) {
    return rec.lookup ? d.lineLocationAgain(*unit->checked, line, location)
                      : d.lineLocation(*unit->checked, line, location);
  });
  if (r == kFailed) return env.errors().last() ? env.errors().last() : pushed(env, kQzpsxOtherResult);
  if (r == 0) {
    // Set only on success, so a present location means there is something in the engine to enable,
    // disable or delete.
    rec.location = location;
    return 0;
  }
  // Result 21 is blamed on the server's age only when the version bears that out: 8.0.3
  // (0x8003000) lies in the gap and gives qzpsx 37, while 8.1.0 (0x8100000) falls through to
  // qzpsxdrr and gives qzpsx 24.
  if (r == kResultServerTooOld) {
    const std::uint32_t v = qzpocserverversion(env, cx);
    if (v < kFirstWithLines || (v >= kGapFrom && v < kGapTo)) return pushed(env, kQzpsxServerTooOld);
  }
  return qzpsxdrr(env, r);
}

}  // namespace

std::unique_ptr<qzpsx> qzpsxcreate(common::Env& env, qzpcx& cx, qzpsxattrs& a) {
  auto rec = std::make_unique<qzpsx>();
  rec->session = &cx;
  const bool lineGiven = (a.mask & (kQzpsxUnit | kQzpsxLineBit)) != 0;
  if (!(a.mask & kQzpsxKind) || (a.kind == kQzpsxLine && !lineGiven) ||
      ((a.mask & kQzpsxText1) && !(a.mask & kQzpsxOptionC))) {
    pushed(env, kQzpsxIncomplete);
    return nullptr;
  }
  rec->kind = a.kind;
  if (a.mask & kQzpsxUnit) rec->unit = a.unit;
  if (a.mask & kQzpsxLineBit) rec->line = a.line;
  // Defaults are written back into the caller's descriptor.
  if (!(a.mask & kQzpsxOptionByte)) a.optionByte = 0;
  if (!(a.mask & kQzpsxOptionA)) a.optionA = 1;
  if (!(a.mask & kQzpsxOptionB)) a.optionB = (a.kind == kQzpsxLine || a.kind == kQzpsxException) ? 0 : 1;
  if (!(a.mask & kQzpsxEnabled)) a.enabled = 1;
  // With the bits set, a descriptor used again counts these defaults as given: one filled in for a
  // step keeps optionB 1 when its kind is then changed to a line.
  a.mask |= kQzpsxOptionByte | kQzpsxOptionA | kQzpsxOptionB | kQzpsxEnabled;
  rec->optionByte = a.optionByte;
  rec->optionA = a.optionA;
  rec->optionB = a.optionB;
  rec->enabled = a.enabled;
  if (a.mask & kQzpsxOptionC) rec->optionC = a.optionC;
  if (a.mask & kQzpsxText1) rec->text1 = a.text1;
  if (a.mask & kQzpsxText2) rec->text2 = a.text2;
  if (a.mask & kQzpsxLookup) rec->lookup = a.lookup;
  // Steps and exceptions work through the run's flag word (qzpsxsetflags), so they need no unit
  // and no engine location.
  if (a.kind >= kQzpsxStepInto && a.kind <= kQzpsxException) return rec;
  if (a.kind != kQzpsxLine) {
    pushed(env, kQzpsxBadKind);
    return nullptr;
  }
  // A record without a line is complete with no location; qzpsxset then changes only its fields
  // and qzpsxdestroy sends no request.
  if (rec->line == -1 || rec->line == -2) return rec;
  if (installLine(env, cx, *rec)) return nullptr;
  // A record created disabled keeps its location switched off.
  if (!rec->enabled) qzfcadebugcall(env, cx, 0, [&](qzfcadebugger& d) { return d.disableLocation(*rec->location); });
  return rec;
}

common::MsgCode qzpsxset(common::Env& env, qzpsx& rec, const qzpsxattrs& a) {
  if (a.mask & (kQzpsxKind | kQzpsxUnit | kQzpsxLineBit | kQzpsxOptionByte | kQzpsxOptionB))
    return pushed(env, kQzpsxReadOnly);
  if (a.mask & kQzpsxOptionA) rec.optionA = a.optionA;
  // Tested after option word A was stored, so a refusal here leaves that change in place, while
  // one from the first test leaves the record untouched.
  if (a.mask & (kQzpsxLocation | kQzpsxText1 | 0x200 | kQzpsxOptionC)) return pushed(env, kQzpsxReadOnly);
  if (a.mask & kQzpsxEnabled) {
    rec.enabled = a.enabled;
    if (!rec.location) return 0;
    const std::uint32_t loc = *rec.location;
    constexpr int kFailed = -1;
    const int r = qzfcadebugcall(env, *rec.session, kFailed, [&](qzfcadebugger& d) {
      // Exactly 1 switches the location on; other values switch it off.
      return a.enabled == 1 ? d.enableLocation(loc) : d.disableLocation(loc);
    });
    if (r == kFailed) return env.errors().last();
    if (r) return qzpsxdrr(env, r);
  }
  return 0;
}

// Takes ownership, so the record is freed whatever the engine answers; a refusal is only pushed as
// a message. The session context must still be alive, as the delete request goes through it.
std::unique_ptr<qzpsx> qzpsxdestroy(common::Env& env, std::unique_ptr<qzpsx> rec) {
  if (rec && rec->kind == kQzpsxLine && rec->location) {
    const std::uint32_t loc = *rec->location;
    constexpr int kFailed = -1;
    const int r = qzfcadebugcall(env, *rec->session, kFailed, [&](qzfcadebugger& d) { return d.deleteLocation(loc); });
    if (r > 0) qzpsxdrr(env, r);
  }
  return nullptr;
}

std::uint32_t qzpsxflags(int kind) {
  switch (kind) {
    case kQzpsxStepInto: return engine::vm::kStepInto;
    case kQzpsxStepOver: return engine::vm::kStepOver;
    case kQzpsxStepOut: return engine::vm::kStepOut;
    case kQzpsxException: return engine::vm::kStopOnException;
    default: return 0;
  }
}

common::MsgCode qzpsxsetflags(common::Env& env, engine::vm::RunContext& run, int kind, bool on) {
  if (kind < kQzpsxStepInto || kind > kQzpsxException) return pushed(env, kQzpsxBadKind);
  const std::uint32_t bits = qzpsxflags(kind);
  // Changes just this kind's bits, so arming a step leaves a stop on exceptions armed.
  run.setFlags(on ? (run.flags() | bits) : (run.flags() & ~bits));
  return 0;
}

common::MsgCode qzpsxsettracepuflags(engine::vm::RunContext& run) {
  // Replaces the whole word, so bits armed by qzpsxsetflags that are not part of kTraceAll are
  // lost.
  run.setFlags(engine::vm::kTraceAll);
  return 0;
}

common::MsgCode qzpsxdrr(common::Env& env, int result) {
  common::MsgCode code = kQzpsxOtherResult;
  // The two ranges map onto adjoining message numbers: 1 to 17 become 6 to 22, and 20 to 31 become
  // 23 to 34. Results outside them, such as 18 and 19, give qzpsx 35.
  if (result >= 1 && result <= 17) code = common::msgcode("qzpsx", static_cast<unsigned>(result + 5));
  else if (result >= 20 && result <= 31) code = common::msgcode("qzpsx", static_cast<unsigned>(result + 3));
  return pushed(env, code);
}

}  // namespace qz
