// The command table: the dot commands an interpreter knows, in creation
// order until the first line is handled, then sorted by word with the
// minimum abbreviation of each (the shortest prefix that tells it from its
// alphabetical neighbours). A typed word finds its command by
// case-insensitive prefix no shorter than that abbreviation.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "interp/qzicd.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

using qzict = std::vector<std::unique_ptr<qzicd>>;

// The table of a session: 31 commands, 35 in host-variable mode, 36 with
// the named-session switch as well.
std::unique_ptr<qzict> qzictcreate(common::Env& env, qzpcx& cx);
// Sorts the table by word and computes every minimum abbreviation.
common::MsgCode qzictabbrev(common::Env& env, qzpcx& cx, qzict& table);
// The command the typed word names, or null.
qzicd* qzictfind(common::Env& env, qzpcx& cx, qzict& table, std::string_view typed);
// The execute function of a command module (a command not built yet
// answers qziin 7 with its word).
qzicdexecfn qzictexecute(std::string_view module);

}  // namespace qz
