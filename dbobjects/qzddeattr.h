// The compile messages of any named object, read from the dictionary into a
// message list (GET_OBJ_ERRORS): a trigger's, under the word "TRIGGER".
#pragma once

#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Appends the messages of OWNER.NAME of the object type word to the list;
// 0 or the run's code.
common::MsgCode qzddegoerrors(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                              std::string_view typeWord, std::vector<qzpmsg>& messages);

}  // namespace qz
