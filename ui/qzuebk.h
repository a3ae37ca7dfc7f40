// The session's breakpoints in a source editor's icon margin. The marks
// follow the breakpoints wherever they are made or deleted (the prompt, the
// breakpoint dialog, the navigator), and a toggle runs BREAK or DELETE
// through the interpreter, so the command pane echoes it as typed input and
// the breakpoint is the one the prompt makes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"
#include "ui/qzukd.h"

namespace common { class Env; }
namespace qz { class qzaac; class qzacx; class qzppu; }

namespace ui {

class UiContext;

// A toggle refused while the editor's text has changes its unit does not
// hold yet: the line clicked is not the unit's line of that number.
inline constexpr common::MsgCode kEbkUnapplied = common::msgcode("qzueb", 1);
// Toggle Breakpoint from a window without text, no source editor active.
inline constexpr common::MsgCode kEbkNoEditor = common::msgcode("qzueb", 2);

class EditorBreakpoints {
 public:
  // `shows` says whether a breakpoint's unit is the one the editor shows.
  EditorBreakpoints(UiContext& ui, toolkit::Control editor, std::function<bool(const qz::qzppu&)> shows);
  ~EditorBreakpoints();
  EditorBreakpoints(const EditorBreakpoints&) = delete;
  EditorBreakpoints& operator=(const EditorBreakpoints&) = delete;

  // Marks every line that holds a breakpoint of the shown unit (flag 1
  // enabled, 2 disabled) and clears the rest; the current-line flag stays.
  // Where the remote debugger's session marks the editor (DebuggerUi::marks)
  // its marks are the margin's and nothing is written.
  void mark();
  // Deletes the newest breakpoint on the line, else sets one there with
  // BREAK and `unit` (the options naming the unit). The interpreter's
  // result (its errors are on the stack).
  int toggle(int line, const std::vector<CommandOption>& unit);
  // As toggle, for a session unit: one the prompt cannot name (outside the
  // current namespace and the search path, or hidden by another unit of the
  // name) gets its breakpoint directly, told as BREAK tells it.
  int toggle(int line, qz::qzppu& unit);
  // The id of the newest breakpoint of the shown unit on the line, or 0.
  int breakpointAt(int line) const;

 private:
  static common::MsgCode onAction(common::Env&, void* data, std::uint32_t bits, void* sender, void*);
  void markAll(const qz::qzaac* leaving);

  UiContext& ui_;
  toolkit::Control editor_;
  std::function<bool(const qz::qzppu&)> shows_;
  qz::qzacx* actions_ = nullptr;
};

// The BREAK options naming stored unit owner.name of a stored kind (a
// procedure, a function, a package body), or none for a kind whose
// breakpoints the prompt does not take.
std::vector<CommandOption> storedUnitOptions(std::string_view owner, std::string_view name, std::uint32_t kind);
// Whether unit stands for stored unit owner.name of that stored kind.
bool standsFor(const qz::qzppu& unit, std::string_view owner, std::string_view name, std::uint32_t kind);

}  // namespace ui
