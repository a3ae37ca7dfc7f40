// The machine state of a session: one call stack over every nested run of
// the session (the frames of the outermost run first, then those of each
// run started inside it) and the debug scope, the frame that inspection
// commands refer to. Frame numbers are absolute: 0 is the outermost frame
// of the first run; -2 stands for the innermost frame, -1 for the scope's.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/msgcode.h"
#include "common/observers.h"
#include "engine/debug.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpxc;
class qzppu;

// Observer event: the scope moved (sender: the machine state).
inline constexpr std::uint32_t kQzpmsEvScope = 0x1;

class qzpms {
 public:
  qzpcx* session = nullptr;
  common::ObserverList observers;
  int scope = -2;
};

std::unique_ptr<qzpms> qzpmscreate(common::Env& env, qzpcx& cx);
common::MsgCode qzpmsdestroy(common::Env& env, std::unique_ptr<qzpms> ms);

// One frame of the session's stack.
struct qzpmsframe {
  qzpxc* xc = nullptr;             // the run holding it
  engine::vm::FrameInfo frame;     // the engine's frame (depth 1 = the run's outermost)
  int number = 0;                  // absolute number
};
// Total depth over all runs of the run list.
int qzpmsdepth(common::Env& env, qzpms& ms);
// Frame n (n >= 0, -1 the scope's, -2 the innermost): qzpms 7 without
// frames or machine state, qzpms 1 out of range.
common::MsgCode qzpmsget(common::Env& env, qzpms* ms, int n, qzpmsframe& out);
// The scope becomes the innermost frame (-2 when there is no stack).
common::MsgCode qzpmsresetscope(common::Env& env, qzpms* ms);
// Moves the scope. How: 0 to frame `count`; 1 outward and 2 inward by
// `count` frames, or to the count-th frame of the named unit whose kind
// shares a bit with `kinds`; 3 outermost; 4 innermost.
enum : int { kQzpmsTo = 0, kQzpmsUp = 1, kQzpmsDown = 2, kQzpmsTop = 3, kQzpmsBottom = 4 };
common::MsgCode qzpmsscope(common::Env& env, qzpms* ms, int how, int count, std::string_view unitName = {},
                           std::uint32_t kinds = 0);

// The program unit of a frame (null for an anonymous block or when the
// session does not hold it).
qzppu* qzpfrunit(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame);
// Whether the frame runs the generated stub that calls a stored
// subprogram: the call's machinery, shown in no stack.
bool qzpfrstub(qzpcx& cx, const engine::vm::FrameInfo& frame);
// Whether frame `n` of the machine state is a stored call's machinery: its
// stub, or the nameless block the stub sends to the database. Stacks leave
// these out and number the others without them (qzpmslisted).
bool qzpfrmachinery(common::Env& env, qzpcx& cx, qzpms* ms, int n);
// Stacks list the frames that are not machinery, numbered 0 upward in
// that order: the listed number of absolute frame `n` (of the frame at or
// outward of it that a stack lists), and the absolute number of listed
// frame `listed` (qzpms 1 when there is none).
int qzpmslisted(common::Env& env, qzpcx& cx, qzpms* ms, int n);
common::MsgCode qzpmsabsolute(common::Env& env, qzpcx& cx, qzpms* ms, int listed, int& n);
// The display name of a frame: its unit's title or name, else the string
// for an anonymous block.
std::string qzpfrname(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame);
// Prints a frame through the interpreter, and its callers when asked,
// innermost first.
common::MsgCode qzpfrprint(common::Env& env, qzpxc& xc, int number, bool callers);

inline constexpr common::MsgCode kQzpmsRange = common::msgcode("qzpms", 1);
inline constexpr common::MsgCode kQzpmsNotOutward = common::msgcode("qzpms", 3);
inline constexpr common::MsgCode kQzpmsNotInward = common::msgcode("qzpms", 4);
inline constexpr common::MsgCode kQzpmsBeyondTop = common::msgcode("qzpms", 5);
inline constexpr common::MsgCode kQzpmsBeyondBottom = common::msgcode("qzpms", 6);
inline constexpr common::MsgCode kQzpmsNoStack = common::msgcode("qzpms", 7);

}  // namespace qz
