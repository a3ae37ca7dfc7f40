// The interpreter source pane: a read-only editor control showing the unit
// being run or debugged. Every line sits behind a seven-character margin
// holding its number, or B(n) / T(n) for the breakpoint or debug trigger n
// on it; the icon column marks enabled and disabled actions and the current
// execution line. A click in the icon column sets a breakpoint there, or
// deletes the one there, by running the BREAK or DELETE command, so the
// command pane echoes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace qz {
class qzppu;
}

namespace ui {

class UiContext;

inline constexpr int kSourceMargin = 7;

class SourcePane {
 public:
  SourcePane(UiContext& ui, toolkit::Control editor);
  ~SourcePane();
  SourcePane(const SourcePane&) = delete;
  SourcePane& operator=(const SourcePane&) = delete;

  toolkit::Control view() const { return view_; }
  qz::qzppu* unit() const { return unit_; }
  // Shows a unit (null: nothing); watches it and the debug actions until
  // another is shown or the pane goes.
  void show(qz::qzppu* unit);
  // Rebuilds the text from the shown unit and marks its actions.
  void refresh();
  // Marks every action on the shown unit again (margins and icons).
  void markActions(const void* leaving = nullptr);
  // Moves the current-execution mark to the debug scope's line when that
  // lies in the shown unit, else clears it.
  void updateCurrentLine();
  int currentLine() const { return marked_; }
  // The caret's line and its column in the source (without the margin).
  void caret(int& line, int& column) const;
  // Puts the caret at the start of a line's source, scrolled into view.
  void moveCaret(int line);
  // Sets a breakpoint on the line, or deletes the action there: runs the
  // command; its answer.
  int toggleBreakpoint(int line);
  // Handles a press of the editor: in the icon column, toggles that line.
  void pressed(int x, int y);

 private:
  void attach();
  void detach();
  void writeMargin(int line, const std::string& text);
  void watchAction(void* action);
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);
  static common::MsgCode onAction(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  UiContext& ui_;
  toolkit::Control view_;
  qz::qzppu* unit_ = nullptr;
  int marked_ = 0;
  std::vector<std::string> shownMargins_;  // what each line's margin shows (index = line)
  int sourceLines_ = 0;                     // lines of the unit's source shown
  bool attached_ = false;
};

}  // namespace ui
