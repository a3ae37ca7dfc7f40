// The engine's host-variable calls as the session's callback vector answers
// them: the number a name names, a variable's information, its value read
// and written. An empty or failing slot gives the engine its fallback answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "units/qzpcb.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// What the engine hears when no variable answers to a name.
inline constexpr int kQzpcbRefFailed = -49;
// What the information read gives when no variable answers to a number.
inline constexpr std::uint32_t kQzpcbNoDatatype = 69;

// The number of the host variable a name names (slot 0): 0, or -49 with
// number 0 when the slot is empty or answers nonzero.
int qzpcbref(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t& number);
// A variable's information (slot 2). False when the slot is empty or fails:
// datatype 69, size 0, and the failure's error taken off the stack.
bool qzpcbbindinfo(common::Env& env, qzpcx& cx, std::uint32_t number, qzpcbinfo& info);
// Where a variable's value lives (slot 4). False when the slot is empty or
// fails: no buffer and no length address.
bool qzpcbread(common::Env& env, qzpcx& cx, std::uint32_t number, qzpcbbuffer& out);
// Stores a value (slot 5); indicator -1 stores null and passes no bytes.
// 1 without a call when the slot is empty or a value longer than a 16-bit
// length; 1 when the slot answers nonzero; else the slot's result word.
int qzpcbwrite(common::Env& env, qzpcx& cx, std::uint32_t number, std::span<const std::uint8_t> value,
               std::int16_t indicator);

}  // namespace qz
