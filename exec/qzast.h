// The step action: one per session (id 0), disabled until a step is asked
// for. Modes: 0 step into, 1 step over, 2 step out, 3 run to a location.
// The next run arms the engine for it; the debug hook tests it at each
// event and the stop hook asks whether the step is complete; a complete
// step disables itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <optional>

#include "exec/qzacx.h"
#include "exec/qzpsx.h"

namespace qz {

enum : int { kQzastInto = 0, kQzastOver = 1, kQzastOut = 2, kQzastTo = 3 };

class qzast : public qzaac {
 public:
  qzppu* unit = nullptr;   // mode 3 the target; after a hit where the run stopped
  std::int32_t line = 0;
  int mode = 0;
  int count = 1;
  std::int32_t origin = 0;  // modes 1 and 2: the depth that completes the step
  // Modes 0 and 1: where the step started (line -1: not known). A step goes
  // on to another line or another call: a stop on the line it started from,
  // in the same call (a one-line unit's end, say), is passed, unless it is
  // the line's first statement again (a loop's next round).
  qzppu* fromUnit = nullptr;
  std::string fromName;  // the engine's name of the frame's unit
  std::int32_t fromLine = -1;
  std::int32_t fromDepth = -1;
  std::unique_ptr<qzpsx> stop;

  bool test(common::Env& env, qzppu* unit, std::uint32_t line, std::uint32_t exception) override;
  // The stop is on the rest of the line the step started from, in the same
  // call.
  bool startLine(common::Env& env, qzppu* unit, std::int32_t line);
  common::MsgCode wants(common::Env& env, bool& stop) override;
  common::MsgCode enter(common::Env& env) override;
  common::MsgCode onEnabled(common::Env& env) override;
  common::MsgCode release(common::Env& env) override;
};

// The session's step action, disabled, first in the list.
qzast* qzastcreate(common::Env& env, qzacx& acx);
// Sets the target (unit, line) and then the mode and count; a mode makes a
// new stop record (mode 3 at the unit and line).
struct qzastattrs {
  std::optional<qzppu*> unit;
  std::optional<std::int32_t> line;
  std::optional<int> mode;
  std::optional<int> count;
};
common::MsgCode qzastset(common::Env& env, qzast& step, const qzastattrs& attrs);
// The total depth of all runs of the session.
std::int32_t qzastdepth(common::Env& env, qzast& step);

}  // namespace qz
