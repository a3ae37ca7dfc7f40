// The debugger's view of a stopped program: the call stack over every
// nested run, innermost frame first, and each frame's variables (locals and
// parameters), read from the engine once per stop on first request. Records
// of one stop live until the session drops the cached stack at the next.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/debug.h"

namespace common { class Env; }

namespace qz {

class qzbcx;
class qzbmg;
class qzbvl;
class qzpxc;
struct qzblo;

class qzbfr {
 public:
  qzbfr();
  ~qzbfr();
  qzpxc* xc = nullptr;
  engine::vm::FrameInfo frame;
  std::unique_ptr<qzblo> location;
  // Made together on the first request of either.
  std::optional<std::vector<std::unique_ptr<qzbvl>>> locals, parameters;
};

class qzbst {
 public:
  std::vector<std::unique_ptr<qzbfr>> frames;  // innermost first
};

// Builds the stack of the stopped program and caches it in the session in
// place of the previous one. Frames without a unit are left out; the
// innermost carries the exception the run stopped for.
common::MsgCode qzbstcreate(common::Env& env, qzbcx& bcx, qzbst*& out);
// ub2 number of frames, then each frame's location.
common::MsgCode qzbstadd2message(common::Env& env, const qzbst& stack, qzbmg& msg);

enum : int { kQzbfrLocals = 2, kQzbfrParameters = 3 };
// The frame's locals (2) or parameters (3); qzbfr 2 for another kind.
common::MsgCode qzbfrgetlist(common::Env& env, qzbcx& bcx, qzbfr& frame, int kind, std::vector<qzbvl*>& out);
// Assigns in the frame ("X := 5;"): 0, or the engine's refusal (the native
// replaces the engine's messages with one that names the assignment).
// An IN parameter is refused with kQzbfrReadOnly (its name pushed), any
// other refusal gives kQzbfrRefused.
// `index` is the frame's number on the stack, named in the refusals.
common::MsgCode qzbfrvalueset(common::Env& env, qzbcx& bcx, qzbfr& frame, std::int32_t index, std::string_view text);
// Pushes the reason for the engine's refusal `result` of assignment `text`
// in `where` ("frame #0"), and answers its code: an unknown name, a value
// that is no literal, one that does not fit the variable's type (named
// from `vars` when it is among them), a record or collection as a whole,
// an IN parameter; kQzbfrRefused for anything else.
common::MsgCode qzbfrrefused(common::Env& env, int result, std::string_view text, std::string_view where,
                             const std::vector<engine::vm::VarNode>& vars);
// The name an assignment text "NAME := value;" assigns, in capitals.
std::string qzbfrassigned(std::string_view assignment);

inline constexpr common::MsgCode kQzbfrNoFrame = common::msgcode("qzbfr", 1);
inline constexpr common::MsgCode kQzbfrBadKind = common::msgcode("qzbfr", 2);
inline constexpr common::MsgCode kQzbfrRefused = common::msgcode("qzbfr", 3);
inline constexpr common::MsgCode kQzbfrReadOnly = common::msgcode("qzbfr", 4);
inline constexpr common::MsgCode kQzbfrUnknown = common::msgcode("qzbfr", 5);
inline constexpr common::MsgCode kQzbfrNotLiteral = common::msgcode("qzbfr", 6);
inline constexpr common::MsgCode kQzbfrBadValue = common::msgcode("qzbfr", 7);
inline constexpr common::MsgCode kQzbfrBadValueTyped = common::msgcode("qzbfr", 8);
inline constexpr common::MsgCode kQzbfrComposite = common::msgcode("qzbfr", 9);

}  // namespace qz
