// What CREATE shares with SAVE, COMPILE and the library text loader: the
// storage of a library about to be created or saved under a new name, the
// making of a fresh library there, the library compile and the loading of
// a library text into an open library.
#pragma once

#include <string>
#include <string_view>

#include "common/location.h"
#include "common/msgcode.h"
#include "interp/qzisn.h"

namespace common { class Env; }

namespace qz {

class qziin;
class qzpol;

struct qzccrstorage {
  std::string name;              // the library's name
  common::LocationRef location;  // none: the library to ignore lives there already
  bool exists = false;           // a library of that name is there and is to be replaced
};

// Checks and prepares the storage for the library name: a file (the path as
// typed, "hvl" added when it has no extension) or the current connection's
// database. Refuses a name attached or open elsewhere (qzccr 3), asks before
// replacing an existing library unless `confirm` is off (no: qzccr 7), and
// checks that a file can be written (qzpli 23). Nothing is removed here.
common::MsgCode qzccrbldextloc(common::Env& env, qziin& in, const qzisn& name, bool database,
                               bool confirm, const qzpol* ignore, qzccrstorage& out);
// Puts a new, empty library of the storage's name in place: built under a
// temporary name first and then swapped for what was there, so that a
// failure leaves an existing library as it was.
common::MsgCode qzccrfresh(common::Env& env, qziin& in, const qzccrstorage& storage);

// Compiles every unit of the open library as a compile job, printing the
// progress and each new compile message; 0 or the error.
common::MsgCode qzccmlibrary(common::Env& env, qziin& in, qzpol& library, bool skipInvalidation);

// Loads a library text (ATTACH lines and unit texts) into the open library:
// each unit text becomes a unit of its namespace. Other command lines are
// refused (qzccr 9) and a text ending inside a unit fails (qzcin 3).
common::MsgCode qzccrloadtext(common::Env& env, qziin& in, qzpol& library, std::string_view text);

inline constexpr common::MsgCode kQzccrTaken = common::msgcode("qzccr", 3);
inline constexpr common::MsgCode kQzccrDeclined = common::msgcode("qzccr", 7);
inline constexpr common::MsgCode kQzccrLibraryFile = common::msgcode("qzccr", 8);
inline constexpr common::MsgCode kQzccrCommandRefused = common::msgcode("qzccr", 9);
inline constexpr common::MsgCode kQzccrNameTooLong = common::msgcode("qzccr", 10);
inline constexpr common::MsgCode kQzccrUnfinished = common::msgcode("qzcin", 2);

}  // namespace qz
