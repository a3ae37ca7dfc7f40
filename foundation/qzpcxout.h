// Standard output as the sessions' default message sink. Each message is
// written through at once, unless the host holds output: then it stays in
// the stream's buffer until the host flushes (before it waits for input) or
// until a message finds the last flush a fifth of a second old, so a long
// run still shows its progress.
#pragma once

#include <string_view>

namespace qz {

// Standard output is one for the process, so holding it is too.
void qzpcxoutputhold(bool hold);
void qzpcxoutput(std::string_view text);

}  // namespace qz
