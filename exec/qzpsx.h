// Stop records: the engine-side part of a debug action. A line record
// installs, enables, disables and deletes the engine's break location at a
// source line of a compiled unit; step and exception records name the
// debug-flag bits the run loop arms. Also turns the engine's break-location
// request results into messages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine::vm { class RunContext; }

namespace qz {

class qzpcx;
class qzppu;

// Kinds: 1 line, 2 step into, 3 step over, 4 step out, 5 exception.
enum : int { kQzpsxLine = 1, kQzpsxStepInto = 2, kQzpsxStepOver = 3, kQzpsxStepOut = 4, kQzpsxException = 5 };

class qzpsx {
 public:
  qzpcx* session = nullptr;
  int kind = 0;
  qzppu* unit = nullptr;
  std::int32_t line = 0;  // -1 and -2: no line
  std::uint8_t optionByte = 0;
  std::int32_t optionA = 1;
  std::int32_t optionB = 0;
  std::optional<std::string> text1, text2;
  std::int32_t optionC = 0;
  std::optional<std::uint32_t> location;  // the engine's break location
  int enabled = 1;
  int lookup = 0;
};

// Creation descriptor; defaulted fields are written back with their bits.
enum : std::uint32_t {
  kQzpsxKind = 0x1, kQzpsxUnit = 0x4, kQzpsxLineBit = 0x8, kQzpsxOptionByte = 0x10,
  kQzpsxOptionA = 0x20, kQzpsxOptionB = 0x40, kQzpsxLocation = 0x80, kQzpsxText1 = 0x100,
  kQzpsxText2 = 0x800, kQzpsxOptionC = 0x400, kQzpsxEnabled = 0x2000, kQzpsxLookup = 0x4000,
};
struct qzpsxattrs {
  std::uint32_t mask = 0;
  int kind = 0;
  qzppu* unit = nullptr;
  std::int32_t line = 0;
  std::uint8_t optionByte = 0;
  std::int32_t optionA = 0, optionB = 0, optionC = 0;
  std::optional<std::string> text1, text2;
  int enabled = 0;
  int lookup = 0;
};

// A new record, or null with the error pushed.
std::unique_ptr<qzpsx> qzpsxcreate(common::Env& env, qzpcx& cx, qzpsxattrs& attrs);
// Only option word A (0x20) and enabled (0x2000) can be set; anything else
// is qzpsx 1 (option word A stays changed when it came first).
common::MsgCode qzpsxset(common::Env& env, qzpsx& rec, const qzpsxattrs& attrs);
// Removes a line record's break location; always frees. Returns null.
std::unique_ptr<qzpsx> qzpsxdestroy(common::Env& env, std::unique_ptr<qzpsx> rec);
// The debug-flag bits of a kind (kind 1: none).
std::uint32_t qzpsxflags(int kind);
// Turns the bits of kinds 2 to 5 on or off in the run's flag word.
common::MsgCode qzpsxsetflags(common::Env& env, engine::vm::RunContext& run, int kind, bool on);
// The run's flag word becomes exactly the trace bits.
common::MsgCode qzpsxsettracepuflags(engine::vm::RunContext& run);
// Pushes the message of an engine break-location request result.
common::MsgCode qzpsxdrr(common::Env& env, int result);

inline constexpr common::MsgCode kQzpsxReadOnly = common::msgcode("qzpsx", 1);
inline constexpr common::MsgCode kQzpsxBadKind = common::msgcode("qzpsx", 2);
inline constexpr common::MsgCode kQzpsxIncomplete = common::msgcode("qzpsx", 3);
inline constexpr common::MsgCode kQzpsxOtherResult = common::msgcode("qzpsx", 35);
inline constexpr common::MsgCode kQzpsxNotCompiled = common::msgcode("qzpsx", 36);
inline constexpr common::MsgCode kQzpsxServerTooOld = common::msgcode("qzpsx", 37);

}  // namespace qz
