// Shared by the open-library files: notification, the modification
// watcher and the link between attachment rows and attached libraries.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpol;

namespace olint {

common::MsgCode notify(common::Env& env, qzpol& library, std::uint32_t events);
void watch(qzpol& library);
void unwatch(qzpol& library);
// Links each row to the library attached in the namespace under its name.
void linkRows(qzpol& library);

}  // namespace olint
}  // namespace qz
