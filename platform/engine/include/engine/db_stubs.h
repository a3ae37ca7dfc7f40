// Stubs of stored subprograms: the client-side source that stands for a
// procedure, function or package kept in the database. Each subprogram of
// the stub passes its arguments through the STPROC package to an anonymous
// block that the database runs, so the call runs in the database session,
// with its owner's rights and inside the session's transaction. Arguments
// cross as VARCHAR2 (at most 4000 bytes back), NUMBER, DATE or BOOLEAN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {
class Session;
}  // namespace db

namespace engine {
class RowDescriber;
}  // namespace engine

namespace engine::dblink {

struct StoredStub {
  std::string owner;   // as the database keeps them
  std::string name;
  std::string type;    // "PROCEDURE", "FUNCTION" or "PACKAGE"
  std::string status;  // "VALID" or "INVALID"
  // The stored text the stub was made from (a package's specification, a
  // subprogram's whole source): when it changes the stub is out of date.
  std::string made;
  // The stub: a whole procedure or function, or a package specification
  // with its body.
  std::string spec;
  std::string body;
  // Subprograms of a package left out of the stub, each as "NAME: why".
  std::vector<std::string> leftOut;
};

enum class StubResult {
  Made,
  NotFound,     // no stored procedure, function or package of that name
  CannotPass,   // a standalone subprogram whose parameters a stub cannot pass (why in `error`)
  Failed,       // the database could not be asked or the stored text not read (`error`)
};

// Finds owner.name (owner empty: the session user's) among the stored
// units the session sees and writes its stub. Names are tried as given and
// in upper case. `describer` (may be null) resolves table.column%TYPE
// parameters.
StubResult makeStoredStub(db::Session& database, RowDescriber* describer, std::string_view owner,
                          std::string_view name, StoredStub& out, std::string& error);

// The stored text a stub of owner.name of `type` is made from, and its
// status; false when there is none (or it cannot be read).
bool readStubSource(db::Session& database, const std::string& owner, const std::string& name,
                    const std::string& type, std::string& made, std::string& status);

// The errors the database keeps for a stored unit, "LINE/COL text" each.
std::vector<std::string> storedErrors(db::Session& database, const std::string& owner, const std::string& name,
                                      const std::string& type);

}  // namespace engine::dblink
