// The road by which the library store reaches the library tables.
//
// The library tables of every database (SYSTEM.TOOL_MODULE, TOOL_HALVEC,
// TOOL_LRAW, TOOL_ACCESS and QZ_ATTACHED_LIBS) hold every user's database
// libraries, so user SQL may neither read nor change them, whatever the
// user's privileges (1031). The library store, which checks who owns a
// library and to whom it was granted, runs its own statements on them while
// a LibraryTablesAccess of the session lives. Stored code those statements
// set off runs with the tables closed again.
#pragma once

#include <memory>

namespace db {

class Session;
namespace detail { struct LibraryTablesOpen; }

// The session must outlive the access; accesses nest.
class LibraryTablesAccess {
 public:
  explicit LibraryTablesAccess(Session& session);
  ~LibraryTablesAccess();
  LibraryTablesAccess(const LibraryTablesAccess&) = delete;
  LibraryTablesAccess& operator=(const LibraryTablesAccess&) = delete;

 private:
  std::unique_ptr<detail::LibraryTablesOpen> open_;
};

}  // namespace db
