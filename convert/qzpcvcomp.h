// Conversion compile and item collection: a version-1 unit is compiled once
// with the conversion callback in the session's service vector, which turns
// the compiler's numbered reports into the unit's conversion items; units
// marked 1 are then searched for calls of LENGTH.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

// Flag 1 when the unit carries a version-1 mark, else 0. The first check of
// a marked unit without items runs the conversion compile; its failure is
// returned with the flag still 1.
common::MsgCode qzpcvcheckv1v2(common::Env& env, qzppu& unit, int& flag);
// The conversion compile: the compile's result (0, 1, 3), or 2 when it
// failed (error pending).
int qzpcvcompile(common::Env& env, qzppu& unit);
// The conversion callback of the service vector's slot 65.
void qzpcvcallback(void* engineArg, qzpcx& cx, int code, std::uint32_t line, std::uint32_t column,
                   const char* text);
// Maps a position over the whole compiled source into the unit's own text:
// a position in the leading or trailing piece becomes line 0, column 0.
void qzpcvmappos(common::Env& env, const qzppu& unit, std::uint32_t& line, std::uint32_t& column);
// Adds an item of kind 0x40 for each call of LENGTH in the unit's text.
common::MsgCode qzpcvlengthitems(common::Env& env, qzppu& unit);

// Conversion report codes and the kinds they give (0: no item).
std::uint32_t qzpcvcodekind(int code);

}  // namespace qz
