// Help files, cue cards and the application-window helpers. The helpers do
// with the toolkit what a native windowing layer would do with window
// messages: bring the application to the front, ask a window to close after
// the current event, open a menu by its access key, activate the next
// window.
#pragma once

#include <optional>
#include <string>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace ui {

class UiContext;

// Files found by number: the help file, the cue-card document, the
// document viewer's file and the quick tour.
enum class HelpFile { Help = 12, CueCards = 28, Documents = 33, QuickTour = 34 };
inline constexpr common::MsgCode kUhfNotFound = common::msgcode("sqzhf", 2);
// The full path of the file, looked for in the resource directory of the
// session's language and then in the US one; none (sqzhf 2 pushed on the
// context's stack) when neither holds it.
std::optional<std::string> helpFilePath(UiContext& ui, HelpFile file);

// Opens the cue cards once (a second call shows them again) on their first
// card; a followed link that is no card shows that help topic. 0, or the
// error pushed.
common::MsgCode showCueCards(UiContext& ui);
// Closes the cue cards when they are open.
void closeCueCards(UiContext& ui);

// The application's active window (else its frontmost shown one) to the
// front; nothing without a window.
void activateApplication(toolkit::Session& s);
// Asks the window to close once the current event is over, as its close box
// would; a window gone meanwhile is left alone.
void closeWindowLater(toolkit::Session& s, toolkit::Window w);
// Opens the menu of the active window whose access key is the letter.
void menuAccelerator(toolkit::Session& s, char key);
// Activates the shown window after the one with the keyboard focus, in
// the order the windows were made (from the last back to the first).
toolkit::Window activateNextWindow(toolkit::Session& s);

}  // namespace ui
