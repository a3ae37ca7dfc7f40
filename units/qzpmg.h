// Compiler messages: one error or warning the engine reported for a unit,
// with its position (line and column in one source piece, and the character
// offset there), kept on the unit's message list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "foundation/qzpcx.h"

namespace common { class Env; }

namespace qz {

enum : std::uint32_t {
  kQzpmgNumber = 0x1, kQzpmgSecond = 0x2, kQzpmgLine = 0x4, kQzpmgColumn = 0x8,
  kQzpmgText = 0x10, kQzpmgTextLength = 0x20, kQzpmgOffset = 0x40, kQzpmgPiece = 0x800,
};
// Source pieces a position may lie in.
enum : std::uint32_t { kQzpmgMain = 0x1, kQzpmgLeading = 0x100, kQzpmgTrailing = 0x400 };

class qzpmg {
 public:
  std::uint32_t number = 0;
  std::uint32_t second = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> text;
  std::uint32_t offset = 0;
  std::uint32_t piece = kQzpmgMain;
};

struct qzpmgattrs {
  std::uint32_t mask = 0;
  std::uint32_t number = 0;
  std::uint32_t second = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  qzpcxtext text;
  std::uint32_t offset = 0;
  std::uint32_t piece = 0;
};

// An output line for qzpmgemit: 0 on success, else a code the function pushed.
using qzpmgout = std::function<common::MsgCode(std::string_view text)>;

std::unique_ptr<qzpmg> qzpmgcreate(common::Env& env, const qzpmgattrs& attrs);
std::unique_ptr<qzpmg> qzpmgcopy(common::Env& env, const qzpmg& msg);
common::MsgCode qzpmgget(common::Env& env, const qzpmg& msg, qzpmgattrs& attrs);
// Only the offset can be set.
common::MsgCode qzpmgset(common::Env& env, qzpmg& msg, const qzpmgattrs& attrs);
// 0-based character offset of a 1-based line and column in a text.
std::uint32_t qzpmglocate(common::Env& env, std::string_view text, std::uint32_t line,
                          std::uint32_t column);
// Where a line of a text starts: its number, byte offset and character
// offset. A locate from a start at or before the position's line walks only
// the text between them, and leaves the start at the position's line.
struct qzpmglinestart {
  std::uint32_t line = 1;
  std::size_t byte = 0;
  std::uint32_t offset = 0;
};
std::uint32_t qzpmglocate(std::string_view text, std::uint32_t line, std::uint32_t column, qzpmglinestart& from);
// Header line (string qzpmg 1 with number, line, column) and the text
// wrapped at 80 columns, through the session's message output.
common::MsgCode qzpmgprint(common::Env& env, qzpcx& cx, const qzpmg& msg);
common::MsgCode qzpmgemit(common::Env& env, qzpcx& cx, const qzpmg& msg, int indent,
                          const qzpmgout& out);
// The wrapped-writing rule on its own (width in display columns).
common::MsgCode qzpmgwrap(common::Env& env, std::string_view text, int width, int indent,
                          const qzpmgout& out);

inline constexpr common::MsgCode kQzpmgHeader = common::msgcode("qzpmg", 1);
inline constexpr common::MsgCode kQzpmgWarningHeader = common::msgcode("qzpmg", 3);
// The severity (second number) the compiler gives a warning.
inline constexpr std::uint32_t kQzpmgWarning = 2;

}  // namespace qz
