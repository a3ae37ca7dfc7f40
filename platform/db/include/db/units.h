// Stored program units: the hooks a higher layer installs so the database can
// compile units and run triggers without knowing the language itself.
//
// The database keeps each unit's source exactly as sent (one row per line in
// ALL_SOURCE, each line with its line end, so the lines joined give the text
// back byte for byte), its status (VALID/INVALID in ALL_OBJECTS), its
// messages (ALL_ERRORS) and what it refers to (ALL_DEPENDENCIES: the
// specifications it uses, and every table and view its SQL reads or writes
// or its declarations are anchored to, whose DDL makes it INVALID). When the
// signature of a specification changes, every unit that depends on it,
// directly or through others, becomes INVALID; a recompile that leaves the
// signature as it was invalidates nothing. Without an installed compiler a
// unit is stored INVALID with one message saying so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/status.h"
#include "db/value.h"

namespace db {

class Session;

// A unit handed to the compiler. `type` is the object type as ALL_OBJECTS
// names it ("PACKAGE BODY", "TRIGGER", ...); `source` starts at the unit's
// own word (PROCEDURE, PACKAGE, TRIGGER...), as ALL_SOURCE keeps it.
struct UnitSource {
  std::string owner;
  std::string name;
  std::string type;
  std::string source;
};

// One message of a compile; line and position count from 1 over `source`.
struct UnitMessage {
  int line = 0;
  int position = 0;
  int number = 0;
  bool error = true;  // false: a warning, kept with attribute WARNING
  std::string text;
};

// Something a unit refers to. An empty owner is the unit's own owner; an
// empty type lets the database find it (a specification, table or view of
// that name). `signature` is the specification signature compiled against.
struct UnitReference {
  std::string owner;
  std::string name;
  std::string type;
  std::uint64_t signature = 0;
};

struct UnitCompileResult {
  std::vector<UnitMessage> messages;
  std::vector<UnitReference> references;
  // Hash of the specification's declarations; 0 for units without one
  // (bodies, triggers). Unchanged by layout, comments and body changes.
  std::uint64_t signature = 0;

  bool hasErrors() const;
};

// A column of a table or view as the catalog describes it.
struct TableColumn {
  std::string name;
  std::string dataType;  // NUMBER, VARCHAR2, CHAR, DATE, LONG, RAW, ...
  int length = -1;
  int precision = -1;
  std::optional<int> scale;  // NUMBER(p,s): s, negative left of the point
};

// What a compiler may ask of the database while it compiles one unit. Names
// are as stored (upper case unless created quoted).
class UnitCatalog {
 public:
  virtual ~UnitCatalog() = default;
  // The specification (PACKAGE, TYPE, PROCEDURE or FUNCTION) owner.name; an
  // empty owner is the compiling unit's owner, then a public synonym. False
  // when there is none the unit's owner may execute.
  virtual bool findSpecification(std::string_view owner, std::string_view name, UnitSource& out) = 0;
  // The columns of a table or view, in order; false when there is none the
  // unit's owner may read. `ownerOut` is the owner found.
  virtual bool describeTable(std::string_view owner, std::string_view name, std::string& ownerOut,
                             std::vector<TableColumn>& out) = 0;
  // Whether owner.name (empty owner: the unit's owner) is a sequence the
  // unit's owner may read.
  virtual bool isSequence(std::string_view /*owner*/, std::string_view /*name*/) { return false; }
};

class UnitCompiler {
 public:
  virtual ~UnitCompiler() = default;
  virtual UnitCompileResult compile(const UnitSource& unit, UnitCatalog& catalog) = 0;
};

// The compiler for every database of the process (nullptr removes it).
void installUnitCompiler(std::shared_ptr<UnitCompiler> compiler);
std::shared_ptr<UnitCompiler> installedUnitCompiler();

// --- triggers -------------------------------------------------------------

enum class TriggerTiming { Before, After, InsteadOf };
enum class TriggerEvent { Insert, Update, Delete };

// One firing of a trigger. Row triggers carry the row's values by column
// (NULL for :OLD of an INSERT and :NEW of a DELETE); a BEFORE row trigger
// may change `newValues`, and the row is stored with the changed values.
// Statement triggers fire once per statement with empty rows.
struct TriggerFiring {
  std::string owner;       // the trigger's
  std::string name;
  std::string tableOwner;
  std::string table;
  TriggerTiming timing = TriggerTiming::Before;
  TriggerEvent event = TriggerEvent::Insert;
  bool forEachRow = false;
  std::string whenClause;      // as written, empty when none; the runner evaluates it
  std::string oldName = "OLD";  // REFERENCING names
  std::string newName = "NEW";
  std::string source;          // the trigger's stored text (from TRIGGER)
  std::vector<std::string> columns;
  std::vector<Value> oldValues;
  std::vector<Value> newValues;
  // The columns an UPDATE sets, as stored (empty: not known, or another event).
  std::vector<std::string> updatedColumns;
};

// Runs trigger bodies. `session` is the session whose statement fired the
// trigger; SQL of the body runs on it. A failure fails the statement with
// that status, and the statement's changes are undone.
class TriggerRunner {
 public:
  virtual ~TriggerRunner() = default;
  virtual Status fire(Session& session, TriggerFiring& firing) = 0;
};

// The runner for every database of the process (nullptr removes it). Without
// one, triggers are kept but do not fire.
void installTriggerRunner(std::shared_ptr<TriggerRunner> runner);
std::shared_ptr<TriggerRunner> installedTriggerRunner();

// --- stored functions called from SQL -------------------------------------

// A call of a stored function in a statement: [owner.][package.]name(args).
// Names are as stored; `package` is empty for a standalone function.
struct RoutineCall {
  std::string owner;
  std::string package;
  std::string name;
  std::vector<Value> args;
  // Per argument, whether SQL gives it as a DATE (its value is the date's text).
  std::vector<bool> dates;
};

// Runs stored functions for SQL on the session whose statement calls them.
class RoutineRunner {
 public:
  virtual ~RoutineRunner() = default;
  virtual Status call(Session& session, const RoutineCall& call, Value& result) = 0;
};

// The runner for every database of the process (nullptr removes it). Without
// one, a statement calling a stored function fails with 6575.
void installRoutineRunner(std::shared_ptr<RoutineRunner> runner);
std::shared_ptr<RoutineRunner> installedRoutineRunner();

// --- anonymous blocks and CALL --------------------------------------------

// An anonymous block (DECLARE ... / BEGIN ... END;) or a CALL statement
// (CALL [owner.][package.]name[(args)] [INTO :result]) sent as a statement.
// `bindNames` are its placeholders, each once, in the order they first
// appear (upper case unless quoted); `binds` holds their values, bound
// before the run (NULL when not bound) and as the block left them after.
struct BlockCall {
  std::string text;
  bool call = false;
  std::vector<std::string> bindNames;
  std::vector<Value> binds;
};

// Runs blocks and CALL statements on the session that sent them; their SQL
// is part of that session's transaction. An exception the block does not
// handle fails the statement with its number and text.
class BlockRunner {
 public:
  virtual ~BlockRunner() = default;
  virtual Status run(Session& session, BlockCall& block) = 0;
};

// The runner for every database of the process (nullptr removes it). Without
// one, a block or CALL statement is refused with 900.
void installBlockRunner(std::shared_ptr<BlockRunner> runner);
std::shared_ptr<BlockRunner> installedBlockRunner();

}  // namespace db
