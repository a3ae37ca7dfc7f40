// The string table: every label, keyword word, help text and confirmation
// question, read from the session's resource file by module, class and number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "foundation/qzprf.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Text classes: 0 strings ("s"), 1 help texts ("h"), 2 confirmation
// questions ("c"); any other class reads under "?".
char qzpstclass(int cls);
// The key of a text: lower-case module name, class letter, decimal number
// ("qzpcx", 'e', 21 -> "qzpcxe21").
std::string qzpstkey(common::MsgCode code, char classLetter);

// Reads the text of `code` in class `cls` (at most `room` bytes, or all of it
// with kQzprfWhole). A missing text is error qzprf 5 with the key, left on
// the caller's stack, as are the other qzprf errors.
common::MsgCode qzpstfind(common::Env& env, qzpcx& cx, int cls, common::MsgCode code,
                          std::string& text, std::size_t room = kQzprfWhole);

}  // namespace qz
