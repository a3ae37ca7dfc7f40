// The debug-action context of a session and the header every debug action
// begins with. The context keeps the session's breakpoints, debug triggers
// and its one step action (id 0, first in the list) in creation order; the
// engine's debug hook walks them at each debug event, the stop hook asks the
// ones that wanted a stop whether they still do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"
#include "units/qzpsddebug.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzpxc;
class qzacx;
class qzast;

// Action types.
enum : int { kQzaacBreakpoint = 0, kQzaacTrigger = 1, kQzaacStep = 5 };
// Listener events of an action (sender: the action).
enum : std::uint32_t { kQzaacEvDestroy = 0x2, kQzaacEvEnabled = 0x4, kQzaacEvDisabled = 0x8 };
// Observer event of the action context: an action was created (sender: it).
inline constexpr std::uint32_t kQzacxEvNew = 0x1;

// The common header of breakpoints, triggers and the step action. It is
// also what the engine's debug hook tests.
class qzaac : public qzpsdaction {
 public:
  ~qzaac() override = default;
  qzacx* acx = nullptr;
  int kind = kQzaacBreakpoint;  // 0, 1 or 5
  int id = 0;
  common::ObserverList listeners;
  int enabledWord = 1;

  int type() const override;
  bool enabled() const override { return enabledWord != 0; }
  // The type's release of its own fields (the destroy callback).
  virtual common::MsgCode release(common::Env& env) { return 0; }
  // At a stop the action asked for: whether it still wants the stop.
  virtual common::MsgCode wants(common::Env& env, bool& stop) = 0;
  // Reports the stop (prints the location).
  virtual common::MsgCode enter(common::Env& env) = 0;
  // After the enabled flag changed: the type's own consequence.
  virtual common::MsgCode onEnabled(common::Env& env) { return 0; }
  // A trigger that runs at every stop the debugger takes (kind 1).
  virtual bool runsAtEveryStop() const { return false; }
};

// What takes a stop: called inside event 0x10 of a stopped run.
using qzacxstophook = std::function<common::MsgCode(common::Env&, qzpxc&)>;

class qzacx {
 public:
  qzpcx* session = nullptr;
  // Every action, in creation order, the step action first; owned. Null
  // while the context is being destroyed.
  std::unique_ptr<std::vector<std::unique_ptr<qzaac>>> actions;
  qzast* step = nullptr;
  // Ids of the actions the user deleted, in order: an action kept across a
  // statement that drops its unit is not made again once deleted meanwhile.
  std::vector<int> deleted;
  common::ObserverList observers;
  // Who takes stops (the interpreter's stop entry); without one a stop
  // returns the run suspended with the first action that wants it.
  qzacxstophook stopHook;
};

std::unique_ptr<qzacx> qzacxcreate(common::Env& env, qzpcx& cx);
common::MsgCode qzacxdestroy(common::Env& env, std::unique_ptr<qzacx> acx);
// 1 + the highest id among the actions (1 when only the step action exists).
int qzacxidgen(qzacx& acx);
// The action with that id, or null.
qzaac* qzaacfind(qzacx& acx, int id);
// After the reporting action was shown: runs every enabled trigger of kind 1,
// in order; the first failure is returned.
common::MsgCode qzacxenter(common::Env& env, qzacx& acx);
// Runs a compiled trigger unit in a trigger run; the out number is the
// run's unhandled exception number, when it ended with one. qzacx 3: the
// code tried to stop (it is run to its end first).
common::MsgCode qzacxruntrig(common::Env& env, qzacx& acx, qzppu& unit, int& exception);
// Suspends the session's running context for a reason (the host's pause).
common::MsgCode qzacxsuspend(common::Env& env, qzacx& acx, int reason);
// The default decision at a stop: asks the stop actions in order; the first
// that wants the stop becomes the current action. None: the run goes on
// (flag 0x4) when it is the newest run. Sets `taken` to that action.
common::MsgCode qzacxdecide(common::Env& env, qzpxc& xc, qzaac*& taken);

// Puts a new action into the context: type, enabled, id (computed before
// it joins the list, unless `id` gives one no action has), then the end of
// the list, which owns it. The caller frees an action whose later set-up
// fails with qzaacdestroy.
qzaac* qzaacinit(common::Env& env, std::unique_ptr<qzaac> action, qzacx& acx, int kind, int enabled = 1,
                 int id = 0);
// Enables (1) or disables (0) an action; listeners are told 0x4 or 0x8.
common::MsgCode qzaacset(common::Env& env, qzaac& action, int enabled);
// Tells the context's observers that the action was created.
common::MsgCode qzaaccnotify(common::Env& env, qzaac& action);
// Destroys any action: listeners told 0x2, out of the list, released.
common::MsgCode qzaacdestroy(common::Env& env, qzaac* action);

// Compiles trigger code into an anonymous unit named by the string `nameCode`
// formatted with the action's id. Null when it does not compile: its
// messages are printed and `failCode` pushed.
qzppu* qzacxcompile(common::Env& env, qzacx& acx, std::string_view text, common::MsgCode nameCode, int id,
                    common::MsgCode failCode);
// Where the newest run stands: the unit (null for an anonymous block) and
// line of the innermost frame. False without a stack.
bool qzacxwhere(common::Env& env, qzpcx& cx, qzppu*& unit, std::int32_t& line);
// The display name of a unit for stop reports: its title, else its name;
// the string `anonymous` (class s) without a unit.
std::string qzacxunitname(common::Env& env, qzpcx& cx, qzppu* unit, common::MsgCode anonymous);

// Prints the string text of `code` (class s) formatted with the arguments,
// as one line through the session's interpreter.
common::MsgCode qzacxprint(common::Env& env, qzpcx& cx, common::MsgCode code,
                           std::span<const std::string_view> texts, std::span<const std::int32_t> ints);

inline constexpr common::MsgCode kQzaacIncomplete = common::msgcode("qzaac", 1);
inline constexpr common::MsgCode kQzacxNoSession = common::msgcode("qzacx", 2);
inline constexpr common::MsgCode kQzacxTriggerStopped = common::msgcode("qzacx", 3);

}  // namespace qz
