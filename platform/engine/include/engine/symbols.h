// Declarations of checked programs and the scopes that hold them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/number.h"
#include "engine/ast.h"
#include "engine/types.h"

namespace engine {

struct Scope;
struct CheckedUnit;

// A value known at compile time (folded constants and literals).
struct Value {
  enum class Kind : std::uint8_t { None, Null, Number, Text, Boolean };
  Kind kind = Kind::None;
  core::Number number;
  std::string text;
  bool boolean = false;

  bool known() const { return kind != Kind::None; }
};

enum class SymbolKind : std::uint8_t {
  Variable,
  Constant,
  Parameter,
  LoopIndex,    // FOR i IN lo..hi (read-only)
  LoopRecord,   // FOR r IN cursor
  Type,         // TYPE, SUBTYPE and the built-in type marks
  Exception,
  Cursor,
  Procedure,
  Function,
  Package,
  ObjectType,   // an object type unit (its type is the object type)
  Label,
};

enum SymbolFlag : std::uint32_t {
  kSymHasBody = 0x1,      // subprogram or cursor with a body (or INTERFACE binding)
  kSymForward = 0x2,      // heading without body so far
  kSymBuiltin = 0x4,      // declared by STANDARD
  kSymSqlOnly = 0x8,      // function usable only inside SQL
  kSymPackageLevel = 0x10,  // variable of a package (spec or body)
  kSymInterface = 0x20,   // bound by PRAGMA INTERFACE
  kSymMember = 0x40,      // object member method
  kSymStatic = 0x80,      // object static method
  kSymVariadic = 0x100,   // built-in taking any number of arguments of one family
  kSymVisible = 0x200,    // declared in a specification (visible part)
  kSymNotNull = 0x400,
  kSymProcedural = 0x800, // built-in usable only outside SQL (SQLCODE, SQLERRM)
};

struct ParamInfo {
  std::string_view name;
  const Type* type = nullptr;
  ParamMode mode = ParamMode::In;
  bool hasDefault = false;
};

// RESTRICT_REFERENCES purity bits.
enum Purity : std::uint8_t { kRnds = 0x1, kWnds = 0x2, kRnps = 0x4, kWnps = 0x8 };

struct Symbol {
  SymbolKind kind = SymbolKind::Variable;
  std::string_view name;
  const Node* decl = nullptr;        // the declaring node (null for built-ins)
  const Type* type = nullptr;        // item type, function return, the TYPE itself, cursor row
  std::uint32_t flags = 0;
  std::vector<ParamInfo> params;     // subprograms and cursors
  Symbol* nextOverload = nullptr;    // the next subprogram of this name in the same scope
  const Scope* members = nullptr;    // a package's visible part, an object type's methods
  const CheckedUnit* unit = nullptr; // the unit that declares it
  int exceptionNumber = 0;           // EXCEPTION_INIT (positive; 1403 for 100)
  std::uint8_t restrictRefs = 0;     // asserted purity
  Value value;                       // constants with a folded initial value
  const Node* body = nullptr;        // the body of a forward or specified subprogram

  bool has(std::uint32_t f) const { return (flags & f) != 0; }
  bool isSubprogram() const { return kind == SymbolKind::Procedure || kind == SymbolKind::Function; }
};

enum class ScopeKind : std::uint8_t { Standard, PackageSpec, PackageBody, Subprogram, Block, Loop, Object, Handler };

struct Scope {
  ScopeKind kind = ScopeKind::Block;
  const Scope* parent = nullptr;
  Symbol* owner = nullptr;  // the subprogram, package or object type of the scope
  std::string_view label;   // label of a block or loop
  std::vector<Symbol*> symbols;

  // First declaration of the name in this scope only (the head of its
  // overloads), or nullptr.
  Symbol* find(std::string_view name) const;
  void add(Symbol* s);

 private:
  std::unordered_map<std::string_view, Symbol*> index_;  // built once the scope grows
};

// The checked form of one unit: its tree, declarations, types, and what
// analysis found out about each name and expression.
struct CheckedUnit {
  std::shared_ptr<const Tree> tree;
  std::uint32_t kind = 0;  // UnitKind bit
  std::string name;
  std::string owner;
  Symbol* unitSymbol = nullptr;      // package, subprogram or object type; null for blocks
  const Scope* visible = nullptr;    // a specification's visible part
  std::shared_ptr<const CheckedUnit> spec;            // a body's specification
  std::vector<std::shared_ptr<const CheckedUnit>> used;  // other units referred to (kept alive)

  TypeTable types;
  std::deque<Symbol> symbols;
  std::deque<Scope> scopes;
  std::unordered_map<const Node*, const Type*> exprTypes;
  std::unordered_map<const Node*, const Symbol*> refs;
  std::unordered_map<const Node*, Value> folded;
  std::vector<const Node*> binds;  // SQL refs that are Halvec values (placeholders)

  const Type* typeOf(const Node* n) const;
  const Symbol* symbolOf(const Node* n) const;
  const Value* valueOf(const Node* n) const;
  bool isBind(const Node* ref) const;
};

}  // namespace engine
