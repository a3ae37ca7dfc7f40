// Argument sets: native code runs a Halvec entry point with arguments of its
// own. Each row names its datatype (0 HVS_INTEGER, 1 BOOLEAN, 2 DATE,
// 3 NUMBER, 4 VARCHAR2, 5-8 carried codes), its mode, whether it is NULL and
// the caller's buffer; after the run OUT values are read back from the rows.
// A text comes back by its length: nothing relies on a terminator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/native.h"

namespace common { class ErrorStack; }
namespace engine::vm {
class Session;
struct RunResult;
}  // namespace engine::vm

namespace builtin {

inline constexpr common::MsgCode kNoDatatype = common::msgcode("qzpad", 1);
inline constexpr common::MsgCode kNoBuffer = common::msgcode("qzpad", 2);
inline constexpr common::MsgCode kBadDatatype = common::msgcode("qzpad", 3);

struct ArgRow {
  std::optional<int> datatype;   // 0 .. 8
  engine::native::ArgMode mode = engine::native::ArgMode::In;
  bool null = false;
  std::span<std::uint8_t> buffer;  // its size is the buffer size
  bool hasBuffer = false;          // a buffer was given (an empty one is refused)
  std::uint32_t length = 0;        // of the IN value
  std::uint32_t extra = 0;         // the caller's word, kept
};

class ArgumentSet {
 public:
  // Reserves a row and fills it; a row that fails stays reserved (the set is
  // dropped after any failure). 0, or the code pushed.
  common::MsgCode add(const ArgRow& row, common::ErrorStack& errors);
  std::size_t size() const { return rows_.size(); }

  // Runs ENTRY of UNIT (engine::vm::Session::callEntry) with the rows as
  // arguments; `result` (a row index) receives a function's result.
  engine::vm::RunResult run(engine::vm::Session& session, std::string_view unit, std::string_view entry,
                            std::optional<std::size_t> result = std::nullopt);

  // A row after the run.
  bool isNull(std::size_t i) const { return rows_[i].null; }
  std::uint32_t length(std::size_t i) const { return rows_[i].length; }
  std::span<const std::uint8_t> bytes(std::size_t i) const {
    return std::span<const std::uint8_t>(rows_[i].buffer).first(rows_[i].length);
  }
  std::string_view text(std::size_t i) const {
    const auto b = bytes(i);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  const engine::native::EntryArgument& row(std::size_t i) const { return rows_[i]; }

 private:
  std::vector<engine::native::EntryArgument> rows_;
};

}  // namespace builtin
