// Message codes: a module's five-letter name packed five bits a letter above a
// seven-bit message number. The same packing names every coded error and text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

using MsgCode = std::uint32_t;

// Packs "qzpcx", 21 into a code. Letters outside a..z and numbers above 127
// cannot be packed; they give 0 (no code).
constexpr MsgCode msgcode(std::string_view module, unsigned number) {
  if (module.size() != 5 || number > 127) return 0;
  MsgCode code = 0;
  for (char c : module) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower < 'a' || lower > 'z') return 0;
    code = (code << 5) | static_cast<MsgCode>(lower - 'a');
  }
  return (code << 7) | number;
}

struct DecodedCode {
  std::array<char, 6> module{};  // lower-case, terminated
  unsigned number = 0;
  std::string_view name() const { return {module.data(), 5}; }
};

constexpr DecodedCode decode(MsgCode code) {
  DecodedCode d;
  d.number = code & 0x7f;
  MsgCode letters = code >> 7;
  for (int i = 4; i >= 0; --i) {
    d.module[static_cast<std::size_t>(i)] = static_cast<char>('a' + (letters & 0x1f));
    letters >>= 5;
  }
  d.module[5] = '\0';
  return d;
}

}  // namespace common
