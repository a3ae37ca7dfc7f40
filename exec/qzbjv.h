// The Java debugger front end in this process's VM (platform/java): the
// server object of java/quorin/tbz/debugger/impl, with the natives
// registered on its class. Mode 1 makes the server, which listens on the
// loopback interface on a free port with a one-time token, hands both to
// the host's address callback and waits for the front end to connect (or,
// given a port and host, connects to a front end listening there). Mode 3
// takes the server the in-VM front end put in SingleProcess.backend.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace qz {

class qzbcxfrontend;

std::unique_ptr<qzbcxfrontend> qzbjvfrontend(int mode, std::optional<int> port = std::nullopt,
                                             std::optional<std::string> host = std::nullopt);

}  // namespace qz
