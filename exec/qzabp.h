// Breakpoints: a stop at a source line of a program unit, or at raised
// exceptions of a list (-1 standing for any). A breakpoint may carry
// trigger code, compiled into an anonymous unit and run each time the
// breakpoint is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exec/qzacx.h"
#include "exec/qzpsx.h"

namespace qz {

class qzabp : public qzaac {
 public:
  std::unique_ptr<qzpsx> stop;
  qzppu* unit = nullptr;
  std::int32_t line = 0;
  std::optional<std::string> triggerText;
  qzppu* triggerUnit = nullptr;
  std::optional<std::vector<std::int32_t>> exceptions;  // exception kind only

  bool test(common::Env& env, qzppu* unit, std::uint32_t line, std::uint32_t exception) override;
  common::MsgCode wants(common::Env& env, bool& stop) override;
  common::MsgCode enter(common::Env& env) override;
  common::MsgCode onEnabled(common::Env& env) override;
  common::MsgCode release(common::Env& env) override;
};

struct qzabpattrs {
  qzppu* unit = nullptr;
  std::optional<std::int32_t> line;
  std::optional<std::string> trigger;
  std::optional<std::vector<std::int32_t>> exceptions;
  std::optional<int> lookup;
  int id = 0;  // the id to take when free (an action made again)
};

// A new breakpoint (created enabled unless `enabled` is 0), or null with the
// error pushed: qzabp 1 neither location nor exception list; qzabp 2 the
// trigger code does not compile (its messages printed); the stop record's
// line errors.
qzabp* qzabpcreate(common::Env& env, qzacx& acx, const qzabpattrs& attrs, int enabled = 1);

inline constexpr common::MsgCode kQzabpIncomplete = common::msgcode("qzabp", 1);
inline constexpr common::MsgCode kQzabpBadCode = common::msgcode("qzabp", 2);

}  // namespace qz
