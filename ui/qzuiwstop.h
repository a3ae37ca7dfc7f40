// Stopping a program run from any window: while a statement runs (client
// code, stored code or SQL), the engine's abort check and the database's
// interrupt check hand the toolkit a moment every few milliseconds (windows
// repaint, menus and keys work), and Escape, Ctrl+Break or the Debug menu's
// stop entries suspend the run at its next statement, as Ctrl-C does at the
// terminal; a stored call or SQL statement, which cannot suspend, ends. Commands reaching the interpreter during such a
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
// Asks the running program to end at its next statement; false when
// nothing runs.
bool endRun(UiContext& ui);

}  // namespace ui
