// The program tree of one compilation unit: small nodes in an arena that the
// Tree owns, each with its source position and an ordered list of children.
//
// Every node has a kind, a small operator/mode field (op), flag bits, a text
// (a name upper-cased unless quoted, a literal as written, the normalised
// text of an embedded SQL statement) and its children. The children of each
// kind are listed below; an optional child ("x | Empty") is an Empty node
// when absent, so that child positions stay fixed. Every node also records
// where its source text ends (end).
//
//   Unit         flags = unit kind bit (UnitKind), text = unit name;
//                [owner Ident | Empty, the unit's node]
//   Block        text = its label (<<l>>), if any; [DeclList, StmtList, HandlerList]
//   Subprogram   op = SubprogramKind, flags Spec (heading only: specification,
//                forward declaration, method heading), Member/Static/Map/Order,
//                Language; text = name;
//                [ParamList, return TypeRef | Empty, DeclList, StmtList, HandlerList]
//                (a LANGUAGE body keeps its clause text in the StmtList's text)
//   Package      flags Body; text = name; [DeclList, StmtList, HandlerList]
//   ObjectType   text = name; op = Object|TableOf|VarrayOf;
//                Object: [attributes and methods...] (Field, Subprogram, Pragma)
//                TableOf/VarrayOf: [element TypeRef, limit expr | Empty]
//   TypeBody     text = name; [DeclList of subprogram bodies]
//   Trigger      text = name; op = timing code (1 before, 2 after, 4 instead of,
//                +8 for each row); flags = event bits (1 insert, 2 update, 4 delete);
//                [update columns List, table name expr, Referencing | Empty,
//                 when condition | Empty, Block]
//   Referencing  [old name Ident | Empty, new name Ident | Empty]
//   JavaUnit     op = Class|Source; text = name
//
//   DeclList / StmtList / HandlerList / ParamList / List: children in order.
//                The HandlerList of a Block, Subprogram body or Package is placed
//                at the closing END of that body (the EXCEPTION word is not kept;
//                each Handler has its WHEN).
//   VarDecl      flags Constant/NotNull; text = name; [TypeRef, init expr | Empty]
//   TypeDecl     text = name; [RecordDef | TableDef | VarrayDef]
//   RecordDef    [Field...]
//   Field        flags NotNull; text = name; [TypeRef, default expr | Empty]
//   TableDef     flags NotNull (element); [element TypeRef, index TypeRef | Empty]
//   VarrayDef    flags NotNull (element); [limit expr, element TypeRef]
//   SubtypeDecl  flags NotNull; text = name; [TypeRef]
//   CursorDecl   text = name; [ParamList, return TypeRef | Empty, Sql query | Empty]
//   ExceptionDecl text = name
//   Pragma       op = PragmaKind; text = pragma name; [argument exprs...]
//   Param        op = ParamMode; text = name; [TypeRef, default expr | Empty]
//   TypeRef      flags Ref (REF t); [name expr (Ident, Dot, Attr %TYPE/%ROWTYPE),
//                constraint List | Empty]; a Star child in a constraint is NUMBER(*,s)
//
//   Label        text = label
//   Assign       [target, value]
//   If           [Arm..., Else?]      Arm [condition, StmtList]   Else [StmtList]
//   Case         flags Searched; [selector | Empty, Arm..., Else?] (Arm: [value/cond, StmtList])
//   Loop         op = LoopKind; text = index or record name (For loops);
//                Basic [StmtList]; While [cond, StmtList]; ForRange (flags Reverse)
//                [low, high, StmtList]; ForCursor [cursor expr, StmtList];
//                ForQuery [Sql, StmtList]
//   Exit         text = label; [condition | Empty]
//   Goto         text = label
//   NullStmt, Raise [exception name | Empty], Return [value | Empty]
//   CallStmt     [call expr]
//   Open         [cursor expr, with arguments as a Call]; Close [cursor expr]
//   Fetch        [cursor expr, List of targets]
//   Sql          op = SqlKind; text = normalised SQL in which every reference is
//                written :n (n = 1-based position in the refs List);
//                [INTO targets List | Empty, refs List]
//                A ref is a :host variable (Host) or a Halvec name that may be a
//                column (flag MaybeColumn); analysis decides which names stay
//                columns (see sqlText()).
//   SqlGroup     a ref written name(...)[...]: a Halvec element or call, or an
//                SQL function call; text = its SQL text (markers :n of the
//                refs inside it, which follow it in the refs List);
//                op = how many refs it holds; [the Halvec expression]
//   Handler      [List of exception names (Others for OTHERS), StmtList]
//
//   Ident        text = name; flags Quoted
//   Host         text = name (NEW, OLD, ...); flags Quoted
//   Dot          text = selector; [prefix]
//   Call         [callee, arguments...] (also subscripts: t(3))
//   NamedArg     text = name; [value]
//   Attr         text = attribute (TYPE, ROWTYPE, FOUND, ...); [prefix]
//   NumberLit, StringLit (text as written, quotes included), BoolLit (op 1/0), NullLit
//   Unary        op = Op; [operand]          Binary  op = Op; [left, right]
//   IsNull       flags Not; [x]              Like    flags Not; [x, pattern, escape | Empty]
//   Between      flags Not; [x, low, high]   In      flags Not; [x, items...]
//   CaseExpr     flags Searched; [selector | Empty, Arm..., Else?] (Arm: [when, value])
//   Star, Others, Empty
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class NodeKind : std::uint8_t {
  Empty,
  Unit,
  Block,
  Subprogram,
  Package,
  ObjectType,
  TypeBody,
  Trigger,
  Referencing,
  JavaUnit,
  DeclList,
  StmtList,
  HandlerList,
  ParamList,
  List,
  VarDecl,
  TypeDecl,
  RecordDef,
  Field,
  TableDef,
  VarrayDef,
  SubtypeDecl,
  CursorDecl,
  ExceptionDecl,
  Pragma,
  Param,
  TypeRef,
  Label,
  Assign,
  If,
  Arm,
  Else,
  Case,
  Loop,
  Exit,
  Goto,
  NullStmt,
  Raise,
  Return,
  CallStmt,
  Open,
  Fetch,
  Close,
  Sql,
  Handler,
  Ident,
  Host,
  Dot,
  Call,
  NamedArg,
  Attr,
  NumberLit,
  StringLit,
  BoolLit,
  NullLit,
  Unary,
  Binary,
  IsNull,
  Like,
  Between,
  In,
  CaseExpr,
  Star,
  Others,
  SqlGroup,
};

// Unit kind bits (the Unit node's flags).
enum UnitKind : std::uint32_t {
  kUnitUnknown = 0x1,
  kUnitBlock = 0x2,
  kUnitPackageSpec = 0x4,
  kUnitPackageBody = 0x8,
  kUnitFunctionSpec = 0x10,
  kUnitFunctionBody = 0x20,
  kUnitProcedureSpec = 0x40,
  kUnitProcedureBody = 0x80,
  kUnitTypeSpec = 0x400,
  kUnitTypeBody = 0x800,
  kUnitJavaClass = 0x1000,
  kUnitJavaSource = 0x2000,
  kUnitTrigger = 0x10000,  // database trigger (compiled on the database side)
};

// Flag bits of nodes (meaning depends on the kind).
enum NodeFlag : std::uint32_t {
  kFlagQuoted = 0x1,
  kFlagNot = 0x2,
  kFlagNotNull = 0x4,
  kFlagConstant = 0x8,
  kFlagSpec = 0x10,        // Subprogram: heading only (specification, forward declaration, method spec)
  kFlagBody = 0x20,        // Package: body
  kFlagMember = 0x40,
  kFlagStatic = 0x80,
  kFlagMap = 0x100,
  kFlagOrder = 0x200,
  kFlagLanguage = 0x400,   // Subprogram: IS LANGUAGE ... body
  kFlagReverse = 0x800,
  kFlagSearched = 0x1000,
  kFlagMaybeColumn = 0x2000,
  kFlagRef = 0x4000,
  kFlagDefaultKw = 0x8000,  // default written with DEFAULT rather than :=
  kFlagCurrentOf = 0x10000,  // Sql: WHERE CURRENT OF cursor (the cursor is the last ref)
};

enum class SubprogramKind : std::uint16_t { Procedure = 1, Function = 2 };
enum class ParamMode : std::uint16_t { In = 1, Out = 2, InOut = 3 };
enum class LoopKind : std::uint16_t { Basic, While, ForRange, ForCursor, ForQuery };
enum class ObjectTypeKind : std::uint16_t { Object, TableOf, VarrayOf };
enum class JavaKind : std::uint16_t { Class = 1, Source = 2 };
enum class PragmaKind : std::uint16_t { Other, Interface, ExceptionInit, RestrictReferences };
enum class SqlKind : std::uint16_t {
  SelectInto,
  Insert,
  Update,
  Delete,
  Lock,
  Commit,
  Rollback,
  Savepoint,
  SetTransaction,
  Query,  // a cursor's query or the query of a FOR loop
};
enum class Op : std::uint16_t {
  None,
  Power,
  Neg,
  Plus,
  Mul,
  Div,
  Add,
  Sub,
  Concat,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Not,
  And,
  Or,
};

struct SourcePos {
  std::uint32_t offset = 0;  // bytes into the whole source
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, in characters
};

struct Node {
  NodeKind kind = NodeKind::Empty;
  std::uint16_t op = 0;
  std::uint32_t flags = 0;
  SourcePos pos;          // the node's first token
  std::uint32_t end = 0;  // byte offset just past the node's last token
  std::string_view text;
  Node* first = nullptr;  // first child
  Node* last = nullptr;   // last child
  Node* next = nullptr;   // next sibling

  bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
  bool isEmpty() const { return kind == NodeKind::Empty; }
  // Child i (0-based), nullptr when there are fewer children.
  const Node* child(std::size_t i) const;
  std::size_t childCount() const;
  void append(Node* kid) {
    if (kid->end > end) end = kid->end;
    if (last) {
      last->next = kid;
    } else {
      first = kid;
    }
    last = kid;
  }
};

static_assert(sizeof(void*) != 8 || sizeof(Node) == 64, "a node fills one cache line");

// Bump allocator for nodes and texts of one tree.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&&) = default;
  Arena& operator=(Arena&&) = default;

  void* allocate(std::size_t size, std::size_t align);
  Node* node(NodeKind kind, SourcePos pos) {
    void* p = allocate(sizeof(Node), alignof(Node));
    Node* n = new (p) Node;
    n->kind = kind;
    n->pos = pos;
    return n;
  }
  // A copy of the text kept in the arena.
  std::string_view keep(std::string_view text);
  std::size_t bytesUsed() const { return used_; }
  // The block holding p, its size and p's byte offset in it; false when p
  // is not in this arena. The search starts at block `hint` and spreads out.
  bool locate(const void* p, std::size_t hint, std::size_t& block, std::size_t& blockSize,
              std::size_t& offset) const;

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::vector<std::size_t> sizes_;
  std::byte* cur_ = nullptr;
  std::size_t left_ = 0;
  std::size_t used_ = 0;
};

// A program tree: the whole source it was made from, its arena and its root.
// Node texts point into the source and the arena, so a tree stays where it
// was made (it is neither copied nor moved; hold it by pointer).
struct Tree {
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::string source;  // leading piece + own text + trailing piece
  Arena arena;
  Node* root = nullptr;
};

std::string_view nodeKindName(NodeKind k);
std::string_view opName(Op op);

// Compact S-expression of a subtree, e.g. (Assign (Ident X) (Binary + (NumberLit 1) (Ident Y))).
std::string dumpTree(const Node* n);

// The SQL text of an Sql node with each ref for which isBind answers true
// written as a placeholder :1, :2, ... (numbered anew in order) and every
// other ref written back as its name.
// A SqlGroup ref is asked about (and bound as) its Halvec expression; a
// group that is no bind is written as its SQL text.
std::string sqlText(const Node* sql, const std::function<bool(const Node* ref)>& isBind);

// The node a ref is bound as: its expression for a SqlGroup, else the ref.
inline const Node* sqlValueOf(const Node* ref) {
  return ref->kind == NodeKind::SqlGroup ? ref->first : ref;
}

// The value of a StringLit: the text between the quotes with each '' made
// one quote.
std::string stringValue(const Node* lit);

// The name path of a reference (A.B.C) as written in the tree.
std::string namePath(const Node* n);

}  // namespace engine
