// Halvec text typed at the prompt: a named unit is created (or replaces the
// unit of that name once the developer agrees) and compiled; an anonymous
// block is compiled to be run.
#pragma once

#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

// 0 compiled (a block: run, to its end or to a stop; `suspended` is 1 then),
// 1 compiled with errors (messages printed), 2 failed, 3 cancelled. `unit`
// is the named unit that compiled without errors. A block is run by the
// block runner of the execution layer, which takes the unit over; without
// one a block that compiles reports qzpcx 26 and leaves nothing behind.
// Text put around typed statements to make them a block; the compiler's
// messages then count lines and columns in the typed text itself.
struct qzpspwrap {
  std::string_view leading;
  std::string_view trailing;
};
int qzpspeval(common::Env& env, qzpcx& cx, std::string_view text, qzppu*& unit, int& suspended,
              const qzpspwrap& wrap = {});
// Runs a compiled anonymous block and disposes of its unit when the run is
// over: 0 finished, 1 suspended, 2 failed (errors pushed).
using qzpspblockrunner = int (*)(common::Env& env, qzpcx& cx, qzppu& block);
void qzpspsetblockrunner(qzpspblockrunner runner);

// The file found along the search path (name as given, or with ".hvs")
// evaluated as one text; 0, or the newest error this call left (qzpsp 6:
// the file cannot be opened).
common::MsgCode qzpspfload(common::Env& env, qzpcx& cx, std::string_view fileName, qzppu*& unit,
                           int& suspended);
// Prints every compiler message of the unit, in order.
common::MsgCode qzppuprintmsgs(common::Env& env, qzppu& unit);

inline constexpr common::MsgCode kQzpspAskReplace = common::msgcode("qzpsp", 1);
inline constexpr common::MsgCode kQzpspAskReplaceStub = common::msgcode("qzpsp", 2);
inline constexpr common::MsgCode kQzpspNoFile = common::msgcode("qzpsp", 6);

}  // namespace qz
