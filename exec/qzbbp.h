// Debugger breakpoints: the front end's breakpoints, kept by location (unit
// name, kind, where it lives, line) or by exception number, whatever units
// are loaded. Each turns into ordinary breakpoint actions (qzabp.h) in every
// loaded unit its location stands for: its local actions. A line without
// code moves the breakpoint to the next line with code, searched forward to
// the unit's last line with code and then backward; the front end is told
// through the altered-breakpoint notice, with line 0 when nothing could be
// placed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzbcx;
class qzabp;
class qzppu;
struct qzblo;

class qzbbp {
 public:
  qzbbp();
  ~qzbbp();
  qzbcx* session = nullptr;
  std::unique_ptr<qzblo> location;  // null for an exception breakpoint
  std::vector<qzabp*> actions;      // the local actions (owned by the action context)
  std::int32_t exception = 0;       // 0 any exception (exception breakpoints)
  bool userEnabled = false;
};

// A new breakpoint at the end of the session's list, neither enabled nor
// user-enabled; null with qzbbp 3 when one with an equal location (line
// included) or the same exception number exists.
qzbbp* qzbbpcreate(common::Env& env, qzbcx& bcx, std::unique_ptr<qzblo> location, std::int32_t exception);
// Disables it and removes it from the session.
common::MsgCode qzbbpdestroy(common::Env& env, qzbbp* bp);
// Makes the local actions; qzbbp 1 when they cannot be made. A line that
// cannot be placed in a unit is no failure (the notice says so), but
// `placed` tells whether any unit got an action.
common::MsgCode qzbbpenable(common::Env& env, qzbbp& bp, bool* placed = nullptr);
common::MsgCode qzbbpdisable(common::Env& env, qzbbp& bp);
// The local action in one unit (nothing while not user-enabled); moves the
// breakpoint when its line carries no code.
common::MsgCode qzbbppuenable(common::Env& env, qzbbp& bp, qzppu& unit, bool* placed = nullptr);
// The newest breakpoint with that exception number and an equal location
// (line included; null finds exception breakpoints).
qzbbp* qzbbpfind(qzbcx& bcx, const qzblo* location, std::int32_t exception);

inline constexpr common::MsgCode kQzbbpNoActions = common::msgcode("qzbbp", 1);
inline constexpr common::MsgCode kQzbbpNotPlaced = common::msgcode("qzbbp", 2);
inline constexpr common::MsgCode kQzbbpExists = common::msgcode("qzbbp", 3);
inline constexpr common::MsgCode kQzbbpTrigger = common::msgcode("qzbbp", 4);

}  // namespace qz
