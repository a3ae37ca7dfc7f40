// Session services the hosts build on: the text of a question, so that a
// host's own confirm hook can show it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// The text of question `code` (class c) filled with its arguments.
common::MsgCode qzpcxquestion(common::Env& env, qzpcx& cx, common::MsgCode code,
                              std::span<const std::string_view> args, std::string& question);

}  // namespace qz
