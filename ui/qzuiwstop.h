// Stopping a program run from the interpreter window: while a statement runs,
// the engine's abort check hands the toolkit a moment every few milliseconds
// (windows repaint, menus and keys work), and Escape, Ctrl+Break or the
// Debug menu's stop entry suspend the run at its next statement, as Ctrl-C
// does at the terminal. Commands reaching the interpreter during such a
// moment are refused: nothing re-enters it while a run goes on.
#pragma once

namespace ui {

class UiContext;

// Gives the session's abort check the toolkit's poll (idempotent).
void startRunPoll(UiContext& ui);
// Takes the poll away again (the last interpreter window went).
void stopRunPoll(UiContext& ui);
// True while the toolkit runs inside a poll of a running statement.
bool inRunPoll();
// Asks the running program to stop at its next statement; false when
// nothing runs.
bool stopRun(UiContext& ui);

}  // namespace ui
