// Keeping a library consistent while it is written: the working copy of a
// library file, the library's version counter, and temporary library files.
//
// A library file opened for writing is copied to a working file made
// exclusively beside it (so that the final move is one rename within the
// directory); the store writes the copy, and closing with keep moves it over
// the library file after both are synced. A process killed at any moment
// therefore leaves the library file with its old or its new contents, and at
// worst a stray working file. A working file in use is locked (flock) by the
// process that made it for as long as it exists; the next open for writing
// of the same library removes the stray ones of its name that nobody holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/msgcode.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;
class qzpli;

// The lock a process holds on a working file it made, for as long as the
// file is in use: released (closed) with the holder.
class qzpliworklock {
 public:
  qzpliworklock() = default;
  explicit qzpliworklock(int fd) : fd_(fd) {}
  qzpliworklock(qzpliworklock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  qzpliworklock& operator=(qzpliworklock&& o) noexcept;
  qzpliworklock(const qzpliworklock&) = delete;
  qzpliworklock& operator=(const qzpliworklock&) = delete;
  ~qzpliworklock();

 private:
  int fd_ = -1;
};

// Makes the working copy for a handle that owns its session, names a library
// file and is opened for writing but not creating; 0 at once otherwise, and
// also when the file is missing or cannot be written (the store's open then
// reports it). 0 or the error.
common::MsgCode qzpliworkfile(common::Env& env, qzpli& handle);
// Removes the working files of the library file `library` (and their
// journals) that no process holds: what killed or failed saves left.
void qzpliworksweep(common::Env& env, const std::string& library);
// Settles the working copy at close: keep moves it over the library file
// (qzpli 45 with both names when that fails; the copy then stays), no keep
// deletes it. Nothing without a working copy.
common::MsgCode qzpliworkdone(common::Env& env, qzpli& handle, bool keep);
// Whether the library file still is the one the working copy was taken
// from: qzpli 51 when another process replaced or changed it since (its
// save would be lost under this one's); 0 without a working copy, and when
// no regular file stands there any more.
common::MsgCode qzpliworkcheck(common::Env& env, const qzpli& handle);

// Locks the module row of a database library on the connection until its
// transaction ends; a row another session holds fails at once (qzpli 41).
common::MsgCode qzplilock(common::Env& env, db::Session& connection, qzpli& handle);

// The version counter (MOD_VER); the new value is stored with the next
// rewrite of the module row. qzpli 46 at the maximum, 47 at zero.
common::MsgCode qzpli39incver(common::Env& env, qzpcx* cx, qzpli& handle);
common::MsgCode qzpli40decver(common::Env& env, qzpcx* cx, qzpli& handle);

// A new, empty temporary library file with the extension, made exclusively
// (mode 0600) in the directory named by TMP (else the system's temporary
// directory); its name, or none with the error pushed. The caller deletes it.
std::optional<std::string> qzplitmpnam(common::Env& env, qzpcx* cx, std::string_view extension);

}  // namespace qz
