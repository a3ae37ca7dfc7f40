// The compact register bytecode of compiled Halvec code: one Proto per
// subprogram body, anonymous block or package initialisation, with its
// constants, type constraints, callee and global tables, handler table and a
// line table (the line of each instruction).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/native_fn.h"
#include "engine/value.h"

namespace engine {
struct Symbol;
struct CheckedUnit;
}  // namespace engine

namespace engine::vm {

enum class Opc : std::uint8_t {
  Nop,
  Move,      // R[a] = R[b]
  LoadK,     // R[a] = K[b]
  LoadNull,  // R[a] = NULL
  LoadBool,  // R[a] = b != 0
  GetUp,     // R[a] = frame b levels up, register c
  SetUp,     // frame b levels up, register c = R[a]
  GetG,      // R[a] = package variable G[b]
  SetG,      // package variable G[b] = R[a]
  Coerce,    // R[a] converted to and checked against T[b]
  Add, Sub, Mul, Div, Pow, Concat,  // R[a] = R[b] op R[c]
  Append,    // R[a] = R[a] || R[b] in place, checked against T[c-1] when c != 0
  Neg,       // R[a] = -R[b]
  Not,       // R[a] = NOT R[b] (three-valued)
  Eq, Ne, Lt, Le, Gt, Ge,  // R[a] = R[b] cmp R[c]; padded compare variants below
  EqP, NeP, LtP, LeP, GtP, GeP,
  IsNull,    // R[a] = R[b] IS NULL
  Like,      // R[a] = R[b] LIKE R[c] (escape in R[c+1] when flag set: see LikeE)
  LikeE,
  And, Or,   // R[a] = R[b] op R[c] (three-valued)
  Jmp,       // pc = b
  Goto,      // pc = b, leaving all but a handled exceptions of the frame
  JmpIfNot,  // if R[a] is not TRUE: pc = b
  JmpIf,     // if R[a] is TRUE: pc = b
  JmpIfFalse,  // if R[a] is FALSE: pc = b
  JmpIfNotNull,  // if R[a] is not NULL: pc = b
  ForPrep,   // R[a] loop index, R[a+1] limit: if index beyond limit (c: reverse) pc = b
  ForStep,   // step R[a] (c: reverse); if still within R[a+1] pc = b
  Call,      // call callee C[b], arguments from R[a]; result after the arguments;
             // c != 0: the result is assigned to a variable of type T[c-1] (a native may check it fits)
  Builtin,   // R[a] = builtin b with c arguments from R[a]
  Return,    // leave the frame (function result in R[a] when b != 0)
  NoReturn,  // function ran off its end: 6503
  Raise,     // raise exception E[b]
  Reraise,   // raise the handled exception again
  Match,     // if the handled exception is E[b]: pc = c
  EndHandler,  // handler done: drop the handled exception
  EnsurePkg,   // package P[b] instantiated before going on
  SqlCode,     // R[a] = SQLCODE
  SqlErrm,     // R[a] = SQLERRM (of R[b] when c != 0)
  CaseNotFound,  // raise 6592
  NewRecord,   // R[a] = a record of b NULL fields
  NewTable,    // R[a] = an empty table: b 0/1 index-by (1: character keys), 2 nested, 3 VARRAY(c);
               // b 4 nested, 5 VARRAY(c) whose new elements are copies of R[a+1]
  GetField,    // R[a] = R[b].field c
  SetField,    // R[a].field b = R[c]
  GetElem,     // R[a] = R[b](R[c]); missing: 1403
  SetElem,     // R[a](R[b]) = R[c]
  TabMethod,   // R[a] = R[b].method c (TableMethod), argument in R[a]
  // Embedded SQL (vm_sql.cpp). S[b] is the statement's entry in Proto::sql.
  SqlExec,   // run S[b] with its binds from R[a]; a SELECT INTO writes its row to R[c]...
  CurOpen,   // open cursor R[a] on query S[b], binds from R[c]: 6511 when open
  CurFetch,  // fetch cursor R[a]: R[c] = row found, b columns into R[c+1]...: 1001 when closed
  CurClose,  // close cursor R[a] (R[a] = NULL): 1001 when closed, unless b != 0
  CurAttr,   // R[a] = attribute c (CursorAttr) of cursor R[b]; c + 4: of the implicit cursor SQL
  SqlTxn,    // transaction control c (TxnKind), savepoint name K[b]
  HostGet,   // R[a] = host variable named K[b] (vm_host.cpp)
  HostSet,   // host variable named K[b] = R[a]
  Trap,        // a statement start patched for debugging; the instruction it stands for is in Proto::shadow
  GetAttr,     // R[a] = attribute c of object R[b]; NULL when the object is NULL
  ObjCheck,    // R[a] is a NULL object: raise 6530
  ObjEq,       // R[a] = R[b] = R[c] attribute by attribute (three-valued)
  UserName,    // R[a] = the session's user name (NULL when not connected)
  AddK, SubK,  // R[a] = R[b] op K[c]
  EqK, NeK, LtK, LeK, GtK, GeK,  // R[a] = R[b] cmp K[c] (a NUMBER constant)
  // Moves a variable out for a change in place, leaving NULL, until SetUp or
  // SetG puts it back (no copy of a table shared with its own variable).
  TakeUp,    // R[a] = frame b levels up, register c
  TakeG,     // R[a] = package variable G[b]
  // R[a] = R[a] + R[b] * R[c]: an accumulation in one step, the product kept
  // exact (not rounded, not normalised) until it is added.
  MulAdd,
  // Unless R[a] cmp K[c] holds (a NUMBER constant): pc = b. The test of an
  // IF, WHILE, EXIT WHEN or searched CASE against a literal jumps on the
  // relation itself, with no BOOLEAN in between.
  JmpUnlessEqK, JmpUnlessNeK, JmpUnlessLtK, JmpUnlessLeK, JmpUnlessGtK, JmpUnlessGeK,
  // The run loop's own forms, set in memory only where code is made or
  // loaded (run_forms.h); images hold the plain forms.
  // Add, Sub, AddK and SubK whose result the next instruction checks as an
  // HVS_INTEGER: a result that fits 32 bits skips that check.
  AddI, SubI, AddKI, SubKI,
  // AddK, SubK, AddKI and SubKI by a whole constant of -128..127, held in
  // `pad` as well (K[c] stays the constant).
  AddN, SubN, AddNI, SubNI,
  // JmpUnless..K against a whole constant of -128..127, held in `pad`.
  JmpUnlessEqN, JmpUnlessNeN, JmpUnlessLtN, JmpUnlessLeN, JmpUnlessGtN, JmpUnlessGeN,
  MoveW,       // Move with a and b as byte offsets into the frame (registers below 2048)
  ForUp,       // ForStep counting up (c == 0)
  ReturnBare,  // Return of a procedure (b == 0) from a body without handlers
  IncN, DecN,  // AddN and SubN of a register in place (a == b)
};
// The number of opcodes (DecN is the last): the run loop's dispatch table
// has one entry each.
inline constexpr std::size_t kOpcCount = static_cast<std::size_t>(Opc::DecN) + 1;

enum class CursorAttr : std::uint8_t { Found, NotFound, IsOpen, RowCount };
// CurAttr with c = kCurRowAddress: R[a] = the address of the row cursor R[b]
// fetched last (WHERE CURRENT OF).
inline constexpr std::uint16_t kCurRowAddress = 8;
enum class TxnKind : std::uint8_t { Commit, Rollback, Savepoint, RollbackTo };

// An SQL statement of a body: its text with placeholders :1, :2 ..., the
// number of binds, and for SELECT INTO the number of columns it reads.
struct SqlStatement {
  std::string text;
  std::uint16_t binds = 0;
  std::uint16_t columns = 0;
  bool selectInto = false;
  bool packageCursor = false;  // the query of a package cursor (open across runs)
  // The unit whose code the text is when not the body's own (the query of
  // another unit's cursor): its tables are checked before the statement
  // runs too. Kept alive by the body's unit (CheckedUnit::used); not kept
  // in compiled images.
  const CheckedUnit* unit = nullptr;
};

enum class TableMethod : std::uint8_t {
  Count, First, Last, Next, Prior, Exists, Delete, DeleteOne, Extend, ExtendN, Trim, TrimN, Limit,
  DeleteRange,  // DELETE(k1, k2): arguments in R[a], R[a+1]
  ExtendCopy,   // EXTEND(n, i): arguments in R[a], R[a+1]
};

struct Instr {
  Opc op = Opc::Nop;
  std::uint8_t pad = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;
};
static_assert(sizeof(Instr) == 8);

// A handler region: an exception raised at pc in [start, end) jumps to
// `target` with `depth` handled exceptions still active in the frame.
struct HandlerEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t target = 0;
  std::uint32_t depth = 0;
};

// An exception a RAISE or handler names: by number when it has one, else by
// its declaration.
struct ExceptionRef {
  int number = 0;                  // 0: user-declared without a number
  const Symbol* symbol = nullptr;  // identity of user-declared exceptions
  std::string name;
};

struct Proto;

// A variable the debugger can show: its declaration, its register in the
// body's frame and the code range [from, to) in which it holds its value.
struct VarSlot {
  const Symbol* symbol = nullptr;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint16_t reg = 0;
};

struct NativeRow;

struct alignas(128) Callee {
  const Symbol* symbol = nullptr;  // the subprogram called
  Proto* proto = nullptr;          // resolved on first call
  NativeRow* native = nullptr;     // the INTERFACE row it is bound to, found on first call
  std::string unitName;            // declaring unit (natives are looked up by it)
  // Set by the first call that found the callee to be a plain body (not
  // native, not called frameless) whose enclosing body's frame is the
  // caller's, the caller's enclosing one, or none: later calls only push
  // its frame, with that link found the way `link` says (the call site and
  // the callee fix it). Cleared with `proto`.
  const Proto* direct = nullptr;
  std::uint32_t window = 0;  // registers of the caller and the callee together
  enum class Link : std::uint8_t { None, Caller, CallersLink, Search } link = Link::None;
  // The native row's direct form, bound for the registrations of generation
  // `nativeDirectGeneration` (null: the row has none or this callee does not
  // fit it).
  native::DirectFn nativeDirect = nullptr;
  const void* nativeDirectContext = nullptr;
  std::uint64_t nativeDirectGeneration = 0;
  bool nativeDirectWhole = false;  // its result takes whole numbers as they are
};
// A power of two, so the run loop finds a call site with one shift.
static_assert(sizeof(void*) != 8 || alignof(Callee) == 128);

struct Proto {
  std::string name;       // PKG.PROC, a subprogram's name, or empty for blocks
  std::string unitName;
  // The owner of the stored unit it was made from, whose rights its SQL
  // runs with; empty for other code, whose SQL runs with the rights in
  // effect where it was called (the session user's at the top).
  std::string owner;
  const Proto* parent = nullptr;  // lexically enclosing body (upvalue chain)
  std::uint16_t nparams = 0;
  std::uint16_t nregs = 0;
  bool function = false;
  std::int32_t package = -1;  // package whose state the body uses (initialised on call)
  std::int32_t initOf = -1;   // package this body initialises
  // Whether the body only passes its parameters on to a foreign call, so
  // that its calls can go straight there: 0 not known yet, 1 no, else 2 +
  // the index of the session's plan of the call.
  std::uint32_t frameless = 0;
  std::vector<std::uint8_t> modes;   // ParamMode per parameter
  std::vector<Instr> code;
  // Line table: each entry gives the source line from instruction `pc` on,
  // until the next entry.
  struct LineEntry {
    std::uint32_t pc = 0;
    std::uint32_t line = 0;
  };
  std::vector<LineEntry> lines;
  std::uint32_t lineAt(std::uint32_t pc) const {
    std::uint32_t line = 0;
    std::size_t lo = 0, hi = lines.size();
    while (lo < hi) {  // last entry with entry.pc <= pc
      const std::size_t mid = (lo + hi) / 2;
      if (lines[mid].pc <= pc) {
        line = lines[mid].line;
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return line;
  }
  std::vector<Value> constants;
  std::vector<TypeSpec> types;
  std::vector<Callee> callees;
  std::vector<std::uint32_t> globals;  // session-wide package variable slots
  std::vector<ExceptionRef> exceptions;
  std::vector<std::uint32_t> packages;  // session-wide package ids
  std::vector<HandlerEntry> handlers;   // innermost first
  std::vector<SqlStatement> sql;        // embedded SQL statements and cursor queries
  // Debugging: the unit the body was generated from (null for linked
  // images), the first instruction of each statement in ascending order,
  // the variables of the body, and the unpatched code while statement
  // starts are patched with Trap (empty otherwise).
  const CheckedUnit* origin = nullptr;
  std::vector<std::uint32_t> stops;
  std::vector<VarSlot> vars;
  std::vector<Instr> shadow;
};

}  // namespace engine::vm
