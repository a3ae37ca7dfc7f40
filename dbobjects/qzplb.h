// Stored libraries of an owner: the names of the libraries the library
// store keeps in the database for that owner, read on first demand like
// every other list of the model (qzpdbsync.h) and kept sorted by name.
#pragma once

#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

// Reads the owner's library list unless it is read and not invalidated;
// 0 or the code of the failure (its message pushed).
common::MsgCode qzpowlsync(common::Env& env, qzpow& owner);
// The owner's library of exactly that name (case kept), the list read
// first; null when there is none or the read failed.
qzplb* qzplbfind(common::Env& env, qzpow& owner, std::string_view name);
// What a library shows: its name; qualified: the owner's name, a dot, the name.
inline const std::string& qzplblabel(const qzplb& library) { return library.name; }
std::string qzplbqualified(const qzpow& owner, const qzplb& library);

}  // namespace qz
