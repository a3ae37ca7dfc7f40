// The menu command dispatcher shared by every main window: each window
// handles its own command ids and hands every other one here. A row of the
// command table opens a dialog or tool window, quits, prints or runs a
// command line; an id that no row takes goes to the view holding the
// keyboard focus, once.
#pragma once

#include <cstdint>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace ui { class UiContext; }
namespace qz { class qzpol; }

namespace dialogs {

// File ▸ Quit; and Window ▸ Main Window, which shows the main window again.
inline constexpr std::uint16_t kQuitCommand = 0x6020;
inline constexpr std::uint16_t kMainWindowCommand = 0x6F04;

// Carries out a menu command. from is the view the command was already
// passed on to (null when it comes straight from a menu): such a command is
// never passed on again. 0 or the pending error of a row that returns one.
common::MsgCode dispatch(ui::UiContext& ui, std::uint16_t command, toolkit::Control from = {},
                         std::int32_t argument = 0);

// Whether the command table has a row for the id (not passed on).
bool hasRow(std::uint16_t command);

// A library that was never saved, saved where Save Library As (run modal)
// says. True once it is still open, placed and saved; false when the user
// cancelled or the save failed (its error pending).
bool saveUnplacedLibrary(ui::UiContext& ui, qz::qzpol& library);

// Asked before the environment ends: each modified open library (save it,
// quit without saving it, or stay), then the session's program units that
// are in no library. False when the user chose to stay.
bool confirmQuit(ui::UiContext& ui);

// A close box that ends the environment: the quit of File ▸ Quit, with its
// questions. False when the user chose to stay (the window then stays).
bool quitFromCloseBox(ui::UiContext& ui);

// Whether a window other than w is on screen.
bool otherWindowShown(toolkit::Session& s, toolkit::Window w);

// Enables or checks the menu items of a command in the window, or in every
// window when none is given; a window without the item is left alone.
void enableCommand(toolkit::Session& s, toolkit::Window w, std::uint16_t command, bool on);
void checkCommand(toolkit::Session& s, toolkit::Window w, std::uint16_t command, bool on);

}  // namespace dialogs
