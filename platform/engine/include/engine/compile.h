// The compile entry: parse and check one unit, reporting its messages as they
// are found, with the units it depends on and the signature of its
// specification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.h"
#include "engine/parser.h"
#include "engine/symbols.h"

namespace engine {

// Finds other units for the compiler. The engine knows nothing of namespaces
// or libraries: it asks by name (and owner, empty when the source gave none).
class UnitResolver {
 public:
  virtual ~UnitResolver() = default;
  // The checked specification of the unit of that name (a package or object
  // type specification, or a standalone subprogram), or nullptr: not found.
  virtual std::shared_ptr<const CheckedUnit> findUnit(std::string_view owner, std::string_view name) = 0;
};

// One column of a database table or view, as the database describes it.
struct ColumnInfo {
  std::string name;      // upper case unless created quoted
  TypeKind kind = TypeKind::Varchar;
  std::int32_t length = -1;
  std::int32_t precision = -1;
  std::int32_t scale = kNoScale;
};

// Describes database tables and views for %ROWTYPE and tab.col%TYPE.
class RowDescriber {
 public:
  virtual ~RowDescriber() = default;
  // The columns of owner.table in order, or false when there is no such
  // table or view.
  virtual bool describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) = 0;
  // The select list of a query (normalised text, Halvec values written as
  // placeholders :1, :2 ...), or false when it cannot be told. This one
  // reads queries over one table whose items are columns or "*" through
  // describe(); a describer that can ask the database does better.
  virtual bool describeQuery(std::string_view query, std::vector<ColumnInfo>& columns);
  // Why the last describeQuery answered false, when the database said (its
  // message); empty otherwise.
  virtual std::string failure() const { return {}; }
  // Whether owner.name (owner empty: the session's own) is a sequence the
  // session may read. Only asked to word the message of a name that did not
  // resolve, so a describer that cannot tell answers false.
  virtual bool isSequence(std::string_view /*owner*/, std::string_view /*name*/) { return false; }
};

// The session's host variables (:NAME outside triggers).
class HostVariables {
 public:
  virtual ~HostVariables() = default;
  // The type of host variable `name` (character, NUMBER, DATE or RAW), or
  // false when the session defines none of that name.
  virtual bool find(std::string_view name, TypeKind& kind) = 0;
};

// Receives each message as it is found: number, second number (severity),
// line, column and text.
using MessageSink = std::function<void(const Diagnostic&)>;

struct CompileOptions : ParseOptions {
  bool parseOnly = false;                 // stop after parsing
  RowDescriber* describer = nullptr;      // without one, table row types are left open (Any)
  HostVariables* hosts = nullptr;         // without them, host variables are not checked (Any)
  bool builtinPackage = false;            // STANDARD or a built-in package: operator designators allowed
  // Standard extensions: package specifications whose members every
  // compile sees without a prefix, after the units the resolver finds and
  // before STANDARD. A member used makes the package a unit the compiled
  // unit uses (asked of the resolver by name).
  std::vector<std::shared_ptr<const CheckedUnit>> extensions;
};

// A unit this unit uses, with the signature of its specification when it
// was compiled against it.
struct Dependency {
  std::string owner;
  std::string name;
  std::uint64_t signature = 0;
};

struct CompileResult {
  std::shared_ptr<const Tree> tree;
  std::shared_ptr<const CheckedUnit> unit;  // null after --parse-only
  std::vector<Diagnostic> diagnostics;
  // Version-1 tolerance: the parser's reports, then analysis's: 7 TO_HVS_INTEGER,
  // 9 function that can reach its end, 10 declaration hiding a name STANDARD
  // gained or STANDARD.x of a name it lost, 11/12/13 NULL argument resolved to the
  // character/numeric/DATE overload, 15/16 column/table name used as a type,
  // 17, 18, 20-24 name not found (package, subprogram, type, exception,
  // variable, member after a dot, other), 25 analysis ended.
  std::vector<ConversionReport> conversions;
  std::vector<Dependency> dependencies;     // in order of first use
  // Hash over the checked declarations of the unit's specification (the
  // visible part of a package or object type, the heading of a standalone
  // subprogram); unchanged by layout, comments and body-only changes. 0 for
  // units without a specification (blocks, bodies of packages and types).
  std::uint64_t signature = 0;

  int errorCount() const;
  bool hasErrors() const { return errorCount() > 0; }
};

CompileResult compileUnit(std::string_view leading, std::string_view text, std::string_view trailing,
                          const CompileOptions& options, UnitResolver* resolver, const MessageSink& sink = {});

// The package STANDARD, checked once per process, when a compile first
// needs more of it than its type marks.
std::shared_ptr<const CheckedUnit> standardUnit();
// STANDARD's type marks, declared without checking its text: the mark of
// that name (with the type STANDARD's own mark has), or null.
const Symbol* standardMark(std::string_view name);
// Whether STANDARD's text declares the name (its exceptions and subprograms;
// operators without their quotes).
bool standardDeclares(std::string_view name);
// The messages that checking STANDARD's specification gave (none when the
// built-in source is sound).
const std::vector<Diagnostic>& standardMessages();

}  // namespace engine
