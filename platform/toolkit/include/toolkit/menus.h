// Menu items by command id, one attribute at a time: enabled, or checked
// (an item that cannot be checked ignores the check mark). A null window
// means every live window whose menus hold the id.
#pragma once

#include <cstdint>

#include "toolkit/session.h"

namespace toolkit {

Status setCommandEnabled(Session& s, Window w, std::uint16_t id, bool on);
Status setCommandChecked(Session& s, Window w, std::uint16_t id, bool on);
// The item's state; NotFound when the window has no item of that id.
Status commandState(const Session& s, Window w, std::uint16_t id, bool& enabled, bool& checked);

}  // namespace toolkit
