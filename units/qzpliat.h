// A library's attached-library rows (QZ_ATTACHED_LIBS): writing, deleting
// and finding them; and the access grants of database libraries
// (TOOL_ACCESS): grant, revoke and list.
//
// Grants act only on libraries owned by the granting user: a library is
// found by its name, its type and that owner, never by name alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "store/store.h"
#include "units/qzpli.h"

namespace qz { class qzpns; }

namespace common { class Env; }

namespace qz {

// Stores one row for the library: LIBNAME and LOCATION from `source`, the
// given ITEMID, the library's MODID and owner. The handle's row list is not
// changed. A failure rolls the store session back (qzpli 43).
common::MsgCode qzpliatinsert(common::Env& env, qzpli& handle, const qzpliat& source,
                              std::uint32_t itemid);
// Deletes every stored row of the library; 0 also when it has none.
common::MsgCode qzpliatremove(common::Env& env, qzpli& handle);
// The handle's rows whose ITEMID (0: any) and LIBNAME (none: any; exact
// bytes) match, highest ITEMID first; empty when none match.
std::vector<const qzpliat*> qzpliatfind(const qzpli& handle, std::optional<std::string_view> name,
                                        std::uint32_t itemid);

// Attaches, in ITEMID order, the libraries the handle's rows name into the
// namespace, appended to its attached libraries; a library of that name
// attached here or above already is left as it is. Each row is linked to
// the attached library its own attach gave (or the one already there). A
// LIBNAME that cannot name a library (empty, 256 bytes or more, control
// characters) stops the walk with qzpli 48 before anything is opened; names
// are handed to the attach operation as data. A file row leading outside
// the search path and the library's own directory is left out, with a note
// saying how to allow it.
common::MsgCode qzpliatlibs(common::Env& env, qzpcx& cx, qzpli& handle, qzpns& ns);
// The file rows of a library that attaching would leave out, because they
// lead outside the search path and the library's own directory: each
// row's library name and the directory of the file it names.
struct qzplioutrow {
  std::string libname;
  std::string directory;
};
std::vector<qzplioutrow> qzplioutside(common::Env& env, qzpcx& cx, const qzpli& handle);
// What qzplidtach detached, to attach it again in the same place.
struct qzplireattach {
  qzpns* ns = nullptr;
  std::string name;
  common::LocationRef location;
  std::optional<std::string> givenName;
  std::uint32_t placement = 0;  // 0 at the front, 2 after `position`
  long position = 0;
};
// Detaches every attached library of that name in the session (last
// namespace first) and describes each; none with the error on a failure.
std::optional<std::vector<qzplireattach>> qzplidtach(common::Env& env, qzpcx& cx,
                                                     std::string_view name);
// Attaches what qzplidtach detached, its last entry first; the first error.
common::MsgCode qzpliattach(common::Env& env, qzpcx& cx, std::vector<qzplireattach>& list);

// The MODID of the library `name` owned by `user` in the store; none with
// qzpli 17 (not found) or 31 pushed.
std::optional<std::uint32_t> qzplimodid(common::Env& env, store::Session& session,
                                        std::string_view user, std::string_view name);
// Grants `grantee` access to the library `name` of `user` (qzpli 32 when the
// row cannot be written), revokes it (qzpli 28 when there was no such grant),
// or lists the grantees of the user's grants. Each runs in a session of its
// own on `db`, committed on success and rolled back on failure.
common::MsgCode qzpligrant(common::Env& env, store::Store& db, std::string_view user,
                           std::string_view name, std::string_view grantee);
common::MsgCode qzplirvoke(common::Env& env, store::Store& db, std::string_view user,
                           std::string_view name, std::string_view grantee);
std::optional<std::vector<std::string>> qzpliglist(common::Env& env, store::Store& db,
                                                   std::string_view user, std::string_view name);

}  // namespace qz
