// Text import and export of a source editor control: a file's text put over
// the selection or at the caret, and the selection (or the whole text)
// written to a file. Import reads the file to its end and takes only
// well-formed UTF-8 text; export writes a temporary file beside the target
// and renames it over the target, so a failed write never leaves half a file.
#pragma once

#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }

namespace ui {

class UiContext;

inline constexpr common::MsgCode kUteNoDialog = common::msgcode("qzute", 2);
inline constexpr common::MsgCode kUteCannotOpen = common::msgcode("qzute", 3);
inline constexpr common::MsgCode kUteNotText = common::msgcode("qzute", 4);
inline constexpr common::MsgCode kUteCannotWrite = common::msgcode("qzute", 5);

// The path with a default extension when its file name has none.
std::string withDefaultExtension(std::string_view path, std::string_view extension = "hvs");

// Checks bytes read for import: well-formed UTF-8 without NUL bytes, else
// qzute 4 with the path pushed.
common::MsgCode checkImported(common::Env& env, std::string_view bytes, std::string_view path);

// The whole file as text; qzute 3 or 4 pushed when it cannot be read or
// holds no text.
common::MsgCode readTextFile(common::Env& env, std::string_view path, std::string& text);
// Writes the text through a temporary file renamed over the path; qzute 5
// pushed (the old file kept) on failure.
common::MsgCode writeTextFile(common::Env& env, std::string_view path, std::string_view text);

// Puts the file's text over the editor's selection or at its caret, as one
// change; an empty file changes nothing.
common::MsgCode importFile(UiContext& ui, toolkit::Control editor, std::string_view path);
// Writes the editor's selection, or its whole text when nothing is selected.
common::MsgCode exportFile(UiContext& ui, toolkit::Control editor, std::string_view path);

// The same after asking for the file in the dialogs "qzute_import" and
// "qzute_export"; a cancelled dialog is no error.
common::MsgCode importText(UiContext& ui, toolkit::Control editor);
common::MsgCode exportText(UiContext& ui, toolkit::Control editor);
// Asks for a file with the export dialog and writes the text there (the
// trigger editor writes its statement so, with its own extension).
common::MsgCode exportChosen(UiContext& ui, std::string_view text, std::string_view extension = "hvs");

}  // namespace ui
