// The Java controller process, reached through a stream Unix-domain socket
// in a private directory; frames are those of qzpjm.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "packages/qzpjvlink.h"

namespace qz {

// Connects to the controller serving `name`, starting it when it is not
// running; null with `error` set on failure (the next call tries again).
std::unique_ptr<qzpjvlink> sqzjmconnect(qzpjv& jv, std::string_view name, std::string& error);

}  // namespace qz
