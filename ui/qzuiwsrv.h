// Commands at a stop in stored code. The database runs stored code inside
// the statement that called it, so such a stop cannot hand control back to
// the window's event loop as a stopped client run does: the session asks
// its host for each command line while the statement stands, and the
// window answers from a nested event loop fed by the command pane, and so
// by every menu entry, button and key that sends a command.
#pragma once

#include <string_view>

namespace ui {

class UiContext;

// Gives the session the window's reader of commands at such stops.
void startStoredStopReader(UiContext& ui);
// Takes it away again (the last interpreter window went); a stop waiting
// then ends as at the end of input: the run goes on without stops.
void stopStoredStopReader(UiContext& ui);
// True while a stop in stored code waits for a command.
bool storedStopWaiting();
// Hands a command line to the waiting stop, which runs it; false when no
// stop waits.
bool answerStoredStop(std::string_view line);

}  // namespace ui
