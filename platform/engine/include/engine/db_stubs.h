// Stubs of stored subprograms: the client-side source that stands for a
// procedure, function or package kept in the database. Each subprogram of
// the stub passes its arguments through the STPROC package to an anonymous
// block that the database runs, so the call runs in the database session,
// with its owner's rights and inside the session's transaction. Arguments
// cross as VARCHAR2 (at most 4000 bytes back), NUMBER, DATE or BOOLEAN.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/compile.h"
#include <vector>

namespace db {
class Session;
}  // namespace db

namespace engine {
class RowDescriber;
struct CheckedUnit;
struct Diagnostic;
class UnitResolver;
namespace vm {
class Session;
}  // namespace vm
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
// in upper case. A unit that is not VALID is Made with its status and no
// stub: its stored errors, not its text, say why it cannot be called. `describer` (may be null) resolves table.column%TYPE
// parameters.
StubResult makeStoredStub(db::Session& database, RowDescriber* describer, std::string_view owner,
                          std::string_view name, StoredStub& out, std::string& error);

// The stored text a stub of owner.name of `type` is made from, and its
// status; false when there is none (or it cannot be read).
bool readStubSource(db::Session& database, const std::string& owner, const std::string& name,
                    const std::string& type, std::string& made, std::string& status);

// Client code reaches a stored package through the stub's subprograms
// only. For a compile message about `member` of `package` written at
// `offset` of `text` ("no component of this name"), where the stub's
// package `made` (its stored specification) declares that member as a
// variable, constant, cursor or exception: a message saying so. Empty
// otherwise.
std::string stubMemberNote(std::string_view text, std::uint32_t offset, std::string_view package,
                           std::string_view made);
// The package name written before the '.' that ends right before `offset`
// in `text` (the last part of a dotted name), upper case; empty when none.
std::string qualifierBefore(std::string_view text, std::uint32_t offset);

// The errors the database keeps for a stored unit, "LINE/COL text" each.
std::vector<std::string> storedErrors(db::Session& database, const std::string& owner, const std::string& name,
                                      const std::string& type);

// A resolver for client code: names its fallback does not know that are
// stored procedures, functions or packages are answered with their stubs,
// compiled and loaded into the client's engine session, so calls of them
// run in the database session. Other stored units (object types) are asked
// of `types` (may be null). What could not be made is kept, as lines to
// show, until taken.
class StubUnits : public UnitResolver {
 public:
  StubUnits(std::shared_ptr<db::Session> database, vm::Session& engine, RowDescriber* describer,
            UnitResolver* fallback, UnitResolver* types);
  ~StubUnits() override;

  std::shared_ptr<const CheckedUnit> findUnit(std::string_view owner, std::string_view name) override;

  // Why stored units this resolver was asked for cannot be called (one line
  // each, the stored unit's own errors indented); the lines are taken.
  std::vector<std::string> takeNotes();
  // Compile messages of `text` that name a member of a stub's package the
  // stub does not carry say why instead.
  void explain(std::string_view text, std::vector<Diagnostic>& diagnostics) const;

 private:
  std::shared_ptr<const CheckedUnit> make(std::string_view owner, std::string_view name);

  std::shared_ptr<db::Session> database_;
  vm::Session& engine_;
  RowDescriber* describer_;
  UnitResolver* fallback_;
  UnitResolver* types_;
  std::map<std::string, std::shared_ptr<const CheckedUnit>> made_;  // by OWNER.NAME asked
  std::map<std::string, std::string> packages_;  // stub package name -> its stored specification
  std::vector<std::string> notes_;
  bool making_ = false;
};

}  // namespace engine::dblink
