// Debug triggers: Halvec code run while a program is debugged, at every
// debug event (kind 0), each time the debugger takes a stop (kind 1) or at
// a unit and line (kind 2). The code runs in a trigger run; ending with the
// break exception 300000 asks for a stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "exec/qzacx.h"
#include "exec/qzpsx.h"

namespace qz {

inline constexpr int kQzatrBreakException = 300000;

class qzatr : public qzaac {
 public:
  std::unique_ptr<qzpsx> stop;  // kind 2 only
  int triggerKind = 0;
  qzppu* unit = nullptr;
  std::int32_t line = 0;
  std::string text;
  qzppu* triggerUnit = nullptr;

  bool test(common::Env& env, qzppu* unit, std::uint32_t line, std::uint32_t exception) override;
  common::MsgCode wants(common::Env& env, bool& stop) override;
  common::MsgCode enter(common::Env& env) override;
  common::MsgCode onEnabled(common::Env& env) override;
  bool runsAtEveryStop() const override;
  common::MsgCode release(common::Env& env) override;
};

// A new trigger, or null with the error pushed: qzatr 2 kind 2 without a
// unit, qzatr 3 the code does not compile (messages printed), the stop
// record's line errors.
// `id` is the id to take when no action has it (a trigger made again).
qzatr* qzatrcreate(common::Env& env, qzacx& acx, int kind, qzppu* unit, std::int32_t line, std::string_view text,
                   int enabled = 1, int id = 0);
// Runs the code; `stop` becomes 1 when it ended with the break exception.
// Other failures are printed and dropped.
common::MsgCode qzatrexecute(common::Env& env, qzatr& trg, bool& stop);

inline constexpr common::MsgCode kQzatrIncomplete = common::msgcode("qzatr", 1);
inline constexpr common::MsgCode kQzatrNoUnit = common::msgcode("qzatr", 2);
inline constexpr common::MsgCode kQzatrBadCode = common::msgcode("qzatr", 3);

}  // namespace qz
