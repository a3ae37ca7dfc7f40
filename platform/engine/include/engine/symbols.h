// Declarations of checked programs and the scopes that hold them.
#pragma once

#include <atomic>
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
  kSymAttribute = 0x1000, // object attribute (SELF.attribute inside methods)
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
  Symbol* nextInScope = nullptr;     // declaration order within its scope

  bool has(std::uint32_t f) const { return (flags & f) != 0; }
  bool isSubprogram() const { return kind == SymbolKind::Procedure || kind == SymbolKind::Function; }
};

enum class ScopeKind : std::uint8_t { Standard, PackageSpec, PackageBody, Subprogram, Block, Loop, Object, Handler };

struct Scope {
  ScopeKind kind = ScopeKind::Block;
  const Scope* parent = nullptr;
  Symbol* owner = nullptr;  // the subprogram, package or object type of the scope
  std::string_view label;   // label of a block or loop

  // The declarations in order (overloads included).
  class Iterator {
   public:
    explicit Iterator(Symbol* s) : s_(s) {}
    Symbol* operator*() const { return s_; }
    Iterator& operator++() {
      s_ = s_->nextInScope;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return s_ != o.s_; }

   private:
    Symbol* s_;
  };
  struct Range {
    Symbol* first;
    Iterator begin() const { return Iterator(first); }
    Iterator end() const { return Iterator(nullptr); }
  };
  Range symbols() const { return Range{first_}; }
  std::size_t size() const { return count_; }

  // First declaration of the name in this scope only (the head of its
  // overloads), or nullptr.
  Symbol* find(std::string_view name) const;
  // Declares s; `indexed` false for a further overload of a name already there.
  void add(Symbol* s, bool indexed = true);

 private:
  struct NameHash {
    std::size_t operator()(std::string_view s) const noexcept {
      std::uint64_t h = 0xcbf29ce484222325ULL ^ s.size();
      for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  Symbol* first_ = nullptr;
  Symbol* last_ = nullptr;
  std::size_t count_ = 0;
  std::unordered_map<std::string_view, Symbol*, NameHash> index_;  // built once the scope grows
};

// What analysis found out about one node: the type of an expression, the
// declaration a name refers to.
struct NodeFacts {
  const Type* type = nullptr;
  const Symbol* symbol = nullptr;
  bool bind = false;  // an SQL ref that is a Halvec value: a placeholder
};

// Storage for one node's facts in a NodeTable: left uninitialised until the
// table first records a fact for the node.
union NodeSlot {
  NodeSlot() {}
  NodeFacts facts;
};

// Node -> facts. Facts of the tree's nodes sit in arrays parallel to the
// arena's blocks (a node's slot is its block offset / 64, unique because a
// node is 64 bytes long), so recording a fact is an index, not a hash.
// A slot counts only once its bit in the block's mark words is set, so the
// arrays are never cleared or even initialised as a whole: they are kept
// for the next table of the thread when this one goes, and a compile
// neither faults in nor zero-fills memory for slots it does not use.
class NodeTable {
 public:
  NodeTable() = default;
  ~NodeTable();
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;

  void attach(const Arena* arena) { arena_ = arena; }
  NodeFacts& at(const Node* n);
  const NodeFacts* find(const Node* n) const;

 private:
  struct Block {
    std::unique_ptr<NodeSlot[]> slots;
    std::unique_ptr<std::uint64_t[]> marks;
    std::size_t count = 0;
  };
  bool locate(const Node* n, std::size_t& block, std::size_t& size, std::size_t& offset) const;
  const Arena* arena_ = nullptr;
  mutable std::atomic<std::size_t> hint_{0};  // the block found last (readers may share the table)
  std::vector<Block> blocks_;
  std::unordered_map<const Node*, NodeFacts> others_;  // nodes of other trees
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
  NodeTable facts;
  std::unordered_map<const Node*, Value> folded;
  std::vector<const Node*> binds;  // SQL refs that are Halvec values (placeholders), in order
  // SQL calls of a package's own functions written without the package's
  // name: per call group, the qualifier its SQL text is sent with.
  std::unordered_map<const Node*, std::string> sqlQualifiers;

  const Type* typeOf(const Node* n) const;
  const Symbol* symbolOf(const Node* n) const;
  const Value* valueOf(const Node* n) const;
  bool isBind(const Node* ref) const;
  // The qualifier of an SQL call group, empty when it has none.
  std::string_view sqlQualifier(const Node* group) const;
};

}  // namespace engine
