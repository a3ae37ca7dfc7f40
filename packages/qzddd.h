// DDE's natives over the conversation service of qzdddconv.h: programs
// started by APP_BEGIN (an argument vector, no shell), conversations as
// per-session ids, the DMLERR exceptions, and a per-process clipboard
// format registry (numbers from 0xC000). No DDE server of another system
// is reached, APPMODE is checked and otherwise ignored, APP_FOCUS moves no
// window, and no format is shared with the desktop.
#pragma once

#include <cstdint>

namespace qz {

// The exception a DMLERR code raises.
int ddeExceptionOf(std::uint16_t dmlerr);

// Offers DDE's natives to every session's built-in packages. Once per
// process.
void qzdddregister();

}  // namespace qz
