// The editing commands both source editors answer from their menus and
// keys: undo, redo, cut, copy, paste, select all, import and export. The
// editor control takes the same keys itself while it has the focus; the
// menu entries reach it from anywhere in the window.
#pragma once

#include <cstdint>

#include "toolkit/session.h"

namespace ui {

class UiContext;

// Menu ids of the clipboard commands (undo and redo are the toolkit's).
enum class ClipboardCommand : std::uint16_t {
  Cut = 0x8013,
  Copy = 0x8014,
  Paste = 0x8015,
};

// Runs one editing command on the editor; false when the id is no editing
// command (the caller passes it on).
bool editorCommand(UiContext& ui, toolkit::Control editor, std::uint16_t id);

}  // namespace ui
