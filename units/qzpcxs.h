// The libraries attached when a host's module was saved, kept with the
// module in QZ_ATTACHED_LIBS (keyed by the store's owner and the module's
// MODID) so that loading the module attaches them again.
//
// A save replaces the module's earlier rows; a restore attaches the saved
// libraries in ITEMID order through the attach operation it is given, with
// every stored name checked first and handed over as data, never as
// command text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/location.h"
#include "common/msgcode.h"
#include "store/output.h"
#include "store/store.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

inline constexpr common::MsgCode kQzpcxAttachedRows = common::msgcode("qzpcx", 8);
inline constexpr common::MsgCode kQzpcxNoAttachedTable = common::msgcode("qzpcx", 9);
// Longest library name kept in a row, in bytes.
inline constexpr std::size_t kMaxSavedLibName = 63;

// Attaches one library by name (the attached-library operation); 0 or error.
using qzpcxsattach = std::function<common::MsgCode(common::Env&, qzpcx&, std::string_view name)>;

// The owner of the rows: "ZORBIN" for a file store, the user of a database
// store; none with the error pushed.
std::optional<std::string> qzpcxstoreowner(common::Env& env, store::Session& session,
                                           common::Location::Kind kind);

// True when the text may stand in a row as a library name: 1 to 63 bytes,
// no control characters.
bool qzpcxsvalidname(std::string_view name);

// Saves `libraries` (every attached library of the session, namespaces in
// order) for the module at `location` (its store session and MODID), when
// `wanted` (the caller's descriptor asks for the attached-library list).
// The last library gets ITEMID 1, the first ITEMID n. The module's earlier
// rows are deleted first. With an output the table and rows go there.
common::MsgCode qzpcxssave(common::Env& env, qzpcx& cx, bool wanted,
                           const common::Location& location, store::RowOutput* output,
                           std::span<const std::string> libraries);
// Attaches the saved libraries again, in ITEMID order, when `wanted`. A name
// that fails the check stops the restore with qzpli 48 before it is used.
common::MsgCode qzpcxsrestore(common::Env& env, qzpcx& cx, bool wanted,
                              const common::Location& location, const qzpcxsattach& attach);
// Attaches the library of that name at the front of the current
// namespace's attached libraries: the library
// file found for it along the session's search path, else, while the
// session is connected, the database library of that name.
common::MsgCode qzpcxsattachbyname(common::Env& env, qzpcx& cx, std::string_view name);

struct qzpcxattrs;
// The save and restore as a host calls them, with its session descriptor:
// the rows are written or read only when the descriptor asks for the list
// of every attached library (mask word 1 bit 0x4000). The save takes the
// session's attached libraries, every namespace in order; the restore
// attaches each saved library with qzpcxsattachbyname while the
// interpreter is quiet, and leaves its quiet setting as it found it.
common::MsgCode qzpcxssave(common::Env& env, qzpcx& cx, const qzpcxattrs& attrs,
                           const common::Location& location, store::RowOutput* output);
common::MsgCode qzpcxsrestore(common::Env& env, qzpcx& cx, const qzpcxattrs& attrs,
                              const common::Location& location);
// Quiets the session's interpreter (true) or gives it back its former
// state; the interpreter installs it, as units never call up into it.
// Answers whether it was quiet before.
using qzpcxsquieter = bool (*)(qzpcx& cx, bool quiet);
void qzpcxssetquieter(qzpcxsquieter quieter);

// Deletes the module's rows (qzpcx 8 also when it has none).
common::MsgCode qzpcxsdelete(common::Env& env, const common::Location& location);

}  // namespace qz
