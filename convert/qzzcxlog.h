// Conversion report lines and the log file: an item line says where an
// item lies, whether it was converted or skipped and what it stands for; a
// message line gives a compile message's number, text and position. Both
// take their wording from the "cv" texts, with English fallbacks where the
// file lacks one. The log (".hvg") lists, per unit, its compile messages and
// its items.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzzcx;
class qzpmg;
struct qzpcv;

// The item's line (at most 255 bytes); none for a kind that has no line.
std::optional<std::string> qzzcxcformat(common::Env& env, qzzcx& record, const qzpcv& item);
// A compile message's line; its text is cut at 60 bytes (on a character
// boundary) with "..." added.
std::string qzzcxmformat(common::Env& env, qzzcx& record, const qzpmg& message);
// The log file's name: the record's log name with "hvg" added when it has
// no extension.
std::string qzzcxlogpath(std::string_view logName);
// Writes the log: replacing the file, or appending when the record says so
// or `append` is set. A file that cannot be opened: qzclg 2 with its name.
common::MsgCode qzzcxwritelog(common::Env& env, qzzcx& record, bool append);

inline constexpr common::MsgCode kQzclgOpen = common::msgcode("qzclg", 2);

}  // namespace qz
