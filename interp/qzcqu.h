// QUIT in a host whose windows put their own questions in place of QUIT's.
#pragma once

#include <cstdint>

namespace qz {

// A flag of the interpreter record's flag word (qziin::flags, beside
// kQziinEcho, kQziinQuiet and kQziinLogging): QUIT always asks its one
// question, even when ending loses nothing the session knows of, because
// the host's confirm hook puts the windows' questions (editors holding
// unapplied work, unsaved libraries, the units that go) in its place.
inline constexpr std::uint32_t kQziinQuitAsksHost = 0x8;

}  // namespace qz
