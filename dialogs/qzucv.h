// Library text conversion: a library file to its text form (.hvd) and back,
// through interpreter commands. A platform hook calls these; on this
// platform the hook does nothing.
#pragma once

#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace ui { class UiContext; }

namespace dialogs {

// Attaches the library file at path, exports it to the text form next to
// it and detaches it again on every path after the attach; textPath gets
// the text form's name. 0, or the failing command's error.
common::MsgCode libraryToText(ui::UiContext& ui, std::string_view path, std::string& textPath);
// Creates a library (the text form's base name) from the text form at
// path, uncompiled and without questions, and saves it.
common::MsgCode textToLibrary(ui::UiContext& ui, std::string_view path);

// The platform's source hook (mode 0 get, 1 put, 2 other): nothing here.
common::MsgCode sourceHook(ui::UiContext& ui, int mode);

}  // namespace dialogs
