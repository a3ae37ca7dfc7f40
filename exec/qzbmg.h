// Debugger messages: the byte replies the natives hand to the Java front
// end. Integers are unsigned big-endian (ub1, ub2, ub4); a handle is a ub4 0
// and a ub4 id (qzbhd.h); a string is a ub2 byte count and that many bytes
// of UTF-8. The record layouts are written by their own modules (locations,
// values, packages, host objects, stacks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzbcx;

class qzbmg {
 public:
  explicit qzbmg(qzbcx* owner = nullptr, std::uint32_t tag = 0, std::size_t capacity = 1024);

  qzbcx* owner;        // the session whose handles the message carries
  std::uint32_t tag;   // chosen by the creator; not part of the bytes

  void ub1(std::uint8_t v);
  void ub2(std::uint16_t v);
  void ub4(std::uint32_t v);
  void handle(std::uint32_t id);
  // A null or empty text is ub2 0. Text that is not well-formed UTF-8 is
  // refused (qzbmg 3, nothing written); a text of more than 65,535 bytes is
  // cut at the last whole character that fits.
  common::MsgCode string(common::Env& env, std::optional<std::string_view> text);

  std::span<const std::uint8_t> bytes() const { return data_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Before n bytes: the capacity grows by n or 1024, whichever is larger.
  void reserve(std::size_t n);
  std::vector<std::uint8_t> data_;
  std::size_t capacity_;
};

inline constexpr std::size_t kQzbmgStringMax = 65535;
inline constexpr common::MsgCode kQzbmgNoArray = common::msgcode("qzbmg", 2);
inline constexpr common::MsgCode kQzbmgNotUtf8 = common::msgcode("qzbmg", 3);

}  // namespace qz
