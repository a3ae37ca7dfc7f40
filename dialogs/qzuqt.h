// The quick tour: an outside player started with an argument vector (no
// shell, so paths with blanks stay whole), chosen by QT_PLAYER: unset,
// nothing; "ZEP", the program ZEPPLAY names with the tour document; any
// other value, the tour document opened by the desktop.
#pragma once

#include <string>
#include <vector>

#include "common/msgcode.h"

namespace ui { class UiContext; }

namespace dialogs {

inline constexpr common::MsgCode kQtTooLong = common::msgcode("sqzqt", 1);
inline constexpr common::MsgCode kQtNoStart = common::msgcode("sqzqt", 2);
// No player is set: the item says so rather than doing nothing.
inline constexpr common::MsgCode kQtNoPlayer = common::msgcode("sqzqt", 3);

struct ProgramStart {
  std::string program;
  std::vector<std::string> arguments;
};

// The environment's documentation, which the quick tour and the document
// viewer show.
std::string documentationFile();

// What the quick tour starts (an empty program: nothing), or an error.
common::MsgCode quickTourCommand(ui::UiContext& ui, ProgramStart& out);
// Starts it, detached.
common::MsgCode startQuickTour(ui::UiContext& ui);

}  // namespace dialogs
