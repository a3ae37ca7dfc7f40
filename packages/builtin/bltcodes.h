// Message codes as TOOL_ERR shows them. A code is five letters of five bits
// above a seven-bit number; modules from "q" onwards set the top bit of the
// 32-bit code. Codes are unsigned: CODE and ENCODE give the same positive
// NUMBER for the same code whatever its top bit.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/msgcode.h"
#include "core/number.h"

namespace builtin {

core::Number codeNumber(common::MsgCode code);
// The code of message `offset` of module `prefix` (its first five letters,
// either case); only the low 8 bits of the offset count, as in the
// packages' interface. 0 (no code) when the prefix has fewer than five
// letters or any other character, and for offsets whose low 8 bits are
// 128 or more: those would run into the module's last letter.
common::MsgCode encodeCode(std::string_view prefix, std::int32_t offset);

}  // namespace builtin
