// The print settings of the UI context, chosen in the print and page setup
// dialogs and kept for every later print, and the document viewer over the
// environment's documentation.
#pragma once

#include "common/msgcode.h"
#include "toolkit/print.h"

namespace ui { class UiContext; }

namespace dialogs {

inline constexpr common::MsgCode kPrNoSettings = common::msgcode("qzupr", 1);
inline constexpr common::MsgCode kQtNoDocument = common::msgcode("qzuqt", 1);

// Runs the dialog on the context's settings (new ones when there are none
// yet). Confirmed, the settings are kept; cancelled, nothing changes.
common::MsgCode choosePrintSettings(ui::UiContext& ui, toolkit::PrintDialogKind kind);
// Prints an editor control's text with the context's settings (the
// defaults when none were chosen).
common::MsgCode printEditor(ui::UiContext& ui, toolkit::Control editor);
// Opens the documentation in the document viewer, or raises the viewer
// already open on it.
common::MsgCode openDocumentation(ui::UiContext& ui);

}  // namespace dialogs
