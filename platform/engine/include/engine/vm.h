// The Halvec virtual machine: an engine session holds the code of the units
// loaded into it, package state and the native subprograms it offers, and
// runs anonymous blocks and run contexts (engine/run.h). Frames are data on
// each run's own stack, so a Halvec call never recurses in C++ and a run
// returns to its caller with a state, also suspended at a debug stop
// (engine/debug.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/bytecode.h"
#include "engine/native.h"
#include "engine/pod_stack.h"
#include "engine/value.h"

namespace engine {
struct CheckedUnit;
struct Node;
}  // namespace engine

namespace engine::sql {
class Connection;
}  // namespace engine::sql

namespace engine::vm {

class RunContext;
struct DebugState;
struct FrameInfo;
class HostValues;

// A run's result: finished, failed, ended by an unhandled exception, or
// suspended at a stop (by a suspend request, or one made by send).
enum class RunState : std::uint8_t { Finished = 0, Failed = 1, Unhandled = 3, Suspended = 2, SuspendedBySend = 4 };

struct TraceEntry {
  std::string unit;  // PKG.PROC, subprogram name, or empty for a block
  std::uint32_t line = 0;
};

struct RunResult {
  RunState state = RunState::Finished;
  int number = 0;          // the unhandled exception's number (positive)
  std::string message;     // HVS-nnnnn: text, or the failure's text
  std::vector<TraceEntry> trace;  // innermost first
};

// A native subprogram: reads its arguments, writes OUT arguments and the
// result; answers 0 or the number of the exception it raises.
using NativeFn = std::function<int(std::span<Value> args, Value& result)>;

// The text of exception n as SQLERRM shows it: "HVS-nnnnn: text".
std::string errorMessage(int number);

struct PackageState {
  std::string name;
  Proto* specInit = nullptr;
  Proto* bodyInit = nullptr;
  std::vector<std::uint32_t> slots;  // its variables' global slots
  std::vector<const Symbol*> symbols;  // their declarations, parallel to slots
  enum class State : std::uint8_t { Fresh, Initialising, Ready } state = State::Fresh;
};

struct Exception {
  int number = 0;                  // positive; 0 for user-declared without number
  const Symbol* symbol = nullptr;  // user-declared identity
  std::string message;
  // Where it was raised, innermost first, down to the frame it is in now:
  // kept while a handler that passes it on (one matching nothing, the
  // close of a loop's cursor) runs, and given by code elsewhere (stored
  // code in the database); empty when it is raised where it stands.
  std::vector<TraceEntry> place;
};

// Where an INTERFACE subprogram's calls go: a row of its package's native
// table, or the foreign-call slot.
struct NativeRow {
  std::string package;
  std::uint32_t row = 0;
  // The package's table as of `generation` (a registration since makes
  // the row look it up again); null when the package has none.
  std::shared_ptr<const native::NativeTable> table;
  std::uint64_t generation = 0;
  std::int32_t selector = -1;  // >= 0: bound to the foreign-call slot
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Generates the code of a checked unit and keeps it. Answers the main
  // proto of an anonymous block (null for other units), or null with
  // `error` set when the unit uses something code generation lacks.
  const Proto* load(std::shared_ptr<const CheckedUnit> unit, std::string& error);
  // The same for a unit compiled again: the host names the unit by
  // `identity`, and a unit loaded earlier under that identity gives way to
  // this one, so that code compiled against the earlier one (callers kept
  // because the specification did not change) calls the new code.
  const Proto* load(std::shared_ptr<const CheckedUnit> unit, std::string& error, const void* identity);
  // The same for a unit stored in the database by `owner`: its code runs
  // its SQL (and the natives it calls) with the owner's rights. A block
  // stored under a name of its own (a trigger's body) has its code named
  // `name`, so that its stops and frames name it.
  const Proto* loadStored(std::shared_ptr<const CheckedUnit> unit, std::string_view owner, std::string& error,
                          std::string_view name = {});
  // Runs an anonymous block to its end or its unhandled exception.
  RunResult run(const Proto* main);
  // Offers a native subprogram for UNIT.NAME (a specification without body).
  void addNative(std::string_view unit, std::string_view name, NativeFn fn);
  // Drops the state of every package (next use initialises again).
  void resetPackages();
  // Upper bound on executed instructions per run (0: none); a run past it
  // fails.
  void setStepLimit(std::uint64_t steps) { stepLimit_ = steps; }
  // Upper bound on the registers of all frames of a run together (32 bytes
  // each): a call beyond it raises STORAGE_ERROR, as a recursion that would
  // exhaust memory does. The default allows 2M. Set it before the first run:
  // the register stack never grows past it, which is what calls check.
  void setRegisterLimit(std::size_t registers) { registerLimit_ = registers; }
  // The connection embedded SQL and cursors run on (null: none, SQL then
  // raises 1012). Cursors open on an earlier connection are closed.
  void setSqlConnection(std::shared_ptr<sql::Connection> connection);
  // The host variables :NAME read and written at run time (null: none, a
  // use then raises 6501).
  void setHostValues(std::shared_ptr<HostValues> hosts) { hosts_ = std::move(hosts); }
  // Asked before each embedded statement or cursor open of code generated
  // from a unit: a text that is not empty fails the statement with error
  // 4061 and that text. A unit compiled against a table whose columns have
  // changed since must not read it by the old layout.
  using LayoutGuard = std::function<std::string(const CheckedUnit& unit)>;
  void setLayoutGuard(LayoutGuard guard) { layoutGuard_ = std::move(guard); }

  // Used by code generation.
  std::uint32_t packageId(std::string_view name);
  PackageState& package(std::uint32_t id) { return packages_[id]; }
  std::uint32_t globalSlot(const Symbol* s, std::uint32_t pkg);
  bool hasGlobal(const Symbol* s) const { return globalSlots_.count(s) != 0; }
  Proto* newProto();
  void bindBody(const Node* body, Proto* p) { bodies_[body] = p; }

  // --- Run contexts (engine/run.h; run.cpp) ---
  RunContext* createRun(const Proto* entry, std::span<const Value> args, bool stoppable);
  RunResult resume(RunContext& run);
  void suspend(RunContext& run, bool bySend);
  void abort(RunContext& run);
  void freeRun(RunContext* run);
  // Raises exception `number` in a suspended run where it stands; it
  // unwinds when the run is resumed. False for a run that is not suspended.
  bool raiseIn(RunContext& run, int number);
  // Entry points of a loaded unit: 1 its main body, then (packages) the
  // subprograms of the specification in order. Null when there is none.
  const Proto* entry(const CheckedUnit& unit, std::uint16_t number);
  // Whether this checked unit has been loaded (its code generated) here.
  bool loaded(const CheckedUnit* unit) const;
  // A unit whose code was installed from a compiled image: `iface` is its
  // checked specification (what callers were compiled against) and `main`
  // the installed body its subprogram symbol stands for; `bodies` are all
  // the bodies installed with it. The unit counts as loaded; calls made
  // through `iface`'s symbols, or by unit and name from other installed
  // code, reach the installed bodies.
  void bindInterface(std::shared_ptr<const CheckedUnit> iface, const Proto* main,
                     std::span<Proto* const> bodies);
  // The bodies of a package body or object type body, installed and bound
  // (bindInterface), stand for the subprograms its specification `spec`
  // declares, matched by name and number of parameters: calls made through
  // the specification's symbols reach them. Answers the subprograms left
  // without a body.
  std::vector<std::string> bindSpecification(const CheckedUnit& spec);
  // The declaration at `place` among those of the package or object type
  // specification `name` loaded here last; null when there is none.
  const Symbol* specificationSymbol(std::string_view name, std::uint32_t place) const;
  // Keeps an object alive as long as the session (the linker of installed
  // code, which owns what that code's symbols point to).
  void keepAlive(std::shared_ptr<void> object) { kept_.push_back(std::move(object)); }
  // Drops the code of an anonymous block once nothing uses it, so that a
  // session running block after block keeps only what it still needs.
  // False, dropping nothing, for any other unit or while a run, a frame or
  // a break location still refers to the block's code.
  bool unload(const CheckedUnit* unit);
  const Proto* protoOf(const Symbol* subprogram);

  // --- Debugging (engine/debug.h; debug.cpp, inspect.cpp) ---
  DebugState& debug();
  // Patches or restores statement starts after a change of stop sites.
  void refreshPatches();
  std::vector<const Proto*> protosOf(const CheckedUnit* unit) const;
  std::vector<Value>& globals() { return globals_; }
  const std::vector<PackageState>& packages() const { return packages_; }
  // The frames of a run, outermost first (pending package initialisations
  // left out).
  std::vector<FrameInfo> frames(const RunContext& run);
  // Frame `depth` (1 outermost) of a run: its body, the pc it stands at,
  // its registers and the frame of its lexically enclosing body (depth, 0
  // for none). False when there is no such frame.
  bool frameAt(const RunContext& run, std::uint32_t depth, const Proto*& proto, std::uint32_t& pc, Value*& regs,
               std::uint32_t& linkDepth);
  // Native tables (native.cpp). The table of a package serves the
  // subprograms its INTERFACE pragmas bind, row by row; a later
  // registration for the same package replaces the earlier one. A call of a
  // row that the table lacks raises 6501.
  void registerNatives(std::string_view package, std::string_view owner, native::NativeTable table);
  // The row an INTERFACE pragma binds a subprogram to (false: none), and
  // such a binding made by the linker of a compiled image.
  bool nativeRowOf(const Symbol* subprogram, std::string& package, std::uint32_t& row) const;
  void bindNativeRow(const Symbol* subprogram, std::string_view package, std::uint32_t row);
  // The exception a native row's direct form raises through `call` (a
  // DirectCall's record): its number, with its reason kept for the message.
  int nativeRaised(const native::NativeCall& call);
  // The exception a native call raises now comes from code elsewhere (stored
  // code in the database), raised in these frames, innermost first: the
  // trace names them in place of the frame that made the call when that
  // frame stands for the outermost of them (a stored subprogram's stub).
  void raiseFrom(std::vector<TraceEntry> frames) { nativeFrames_ = std::move(frames); }
  // The word every NativeCall of this session reports as its context.
  void setNativeContext(std::uintptr_t context) { nativeContext_ = context; }
  // The foreign-call slot: subprograms bound by an INTERFACE pragma whose
  // third argument is an integer reach it with that 16-bit selector. It
  // answers 0 when it served the call, 1 when it does not serve the
  // selector (the call then raises 6501).
  using ForeignCall = std::function<int(native::NativeCall& call, std::uint16_t selector)>;
  void setForeignCall(ForeignCall slot);
  // How many calls ran a body that only passes its parameters on to
  // foreign calls without making its frame (calls that had to make it after
  // all are not counted).
  std::uint64_t framelessCalls() const { return framelessCalls_; }
  // The user name USER answers (empty: not connected, USER is NULL).
  void setUserName(std::string_view name) { userName_ = std::string(name); }
  const std::string& userName() const { return userName_; }
  // Runs entry point ENTRY of UNIT (a standalone subprogram when ENTRY is
  // empty or equals UNIT, else a subprogram of package UNIT) with one
  // argument per parameter, then writes OUT and IN OUT values (and, for a
  // function, the result into `result` when given) back into the buffers.
  // Fails with 6508 when no such entry with that many parameters is loaded,
  // 6502 when an argument does not convert or an OUT value does not fit its
  // buffer.
  RunResult callEntry(std::string_view unit, std::string_view entry, std::span<native::EntryArgument> args,
                      native::EntryArgument* result = nullptr);

 private:
  friend class RunContext;
  struct Activation;
  // A frame record: plain data, so that a call and a return only push and
  // pop it. The exceptions frames have in hand are on a stack of their own
  // (Held), each marked with its frame.
  struct Frame {
    const Proto* proto = nullptr;
    std::uint32_t pc = 0;
    std::uint32_t base = 0;
    std::int32_t link = -1;       // frame of the lexically enclosing body
    // The caller's argument registers (absolute); a frame that starts at
    // them returns the short way. A package initialisation has no caller
    // (kNoCaller) and returns the long way.
    std::uint32_t ret = 0;
    static constexpr std::uint32_t kNoCaller = 0xffffffff;
    // A variable of an enclosing frame or package moved into register
    // takenReg to be changed in place (TakeUp, TakeG) until SetUp or SetG
    // puts it back; an exception in between puts it back first.
    static constexpr std::uint32_t kNothingTaken = 0xffffffff;
    std::uint32_t takenFrom = kNothingTaken;  // absolute stack index, or global slot
    std::uint16_t takenReg = 0;
    bool takenGlobal = false;
    bool pending = false;  // pushed beneath another, not started yet
  };
  // 32 bytes: two to a cache line.
  static_assert(sizeof(Frame) == 32 || sizeof(void*) != 8);
  static_assert(std::is_trivially_destructible_v<Frame>);
  // Deeper recursion ends in STORAGE_ERROR; an SQL statement ends so
  // beyond kMaxSqlFrames (a runaway recursion with a query at each level
  // then ends in a fraction of a second, not in many).
  static constexpr std::size_t kMaxFrames = 100000;
  static constexpr std::size_t kMaxSqlFrames = 10000;
  // Frames pushed pending, less those started since: while none are, a
  // run's depth is its frame count, with no walk over the frames. (One
  // dropped by an exception before it started is still counted: the count
  // only ever errs high, which costs the walk.)
  std::size_t pendingFrames_ = 0;
  // Full at one frame past the bound, so a call's one test covers both.
  using Frames = PodStack<Frame, kMaxFrames + 1>;
  // An exception in hand (in a handler) in frame `frame`. Frames above it
  // only ever hold exceptions above it, so the stack drops a frame's
  // exceptions when the frame goes.
  struct Held {
    Exception exception;
    std::uint32_t frame = 0;
  };
  // A run's value stack, frames and exceptions in hand; the active run's
  // are stack_, frames_ and held_.
  struct Stacks {
    std::vector<Value> stack;
    Frames frames;
    std::vector<Held> held;
  };
  // Where a run's stacks are now: the session's own while it is active,
  // else the run's (or a displaced copy while a nested run is active).
  struct StackRefs {
    std::vector<Value>* stack;
    Frames* frames;
  };
  StackRefs stacksOf(const RunContext& run);
  // At a statement start patched with Trap and at a raise: whether the
  // active run stops or ends here (result filled, true).
  bool statementStop(RunResult& result);
  bool exceptionStop(const Exception& e, RunResult& result);
  // The step-limit check doubles as the active run's interrupt poll: 0 go
  // on, 1 the run ends now (result filled), 2 the step limit is reached.
  int pollStop(std::uint64_t steps, RunResult& result);
  void unwindRun(RunResult& result);
  // Pushes the initialisation of a fresh package above the active frames.
  void pushInits(std::uint32_t pkg, std::uint32_t base);
  bool resolve(Callee& c);
  bool raise(Exception e, std::size_t baseFrame, RunResult& result);
  void giveBack(Frame& f);
  RunResult execute(std::size_t baseFrame);
  const Exception* inHand(std::size_t baseFrame) const;
  // How many exceptions frame `frame` (the top one) has in hand, and
  // dropping those of the frames from `frame` up.
  std::size_t heldBy(std::size_t frame) const;
  void dropHeld(std::size_t frame) {
    while (!held_.empty() && held_.back().frame >= frame) held_.pop_back();
  }
  std::int32_t linkFor(const Proto* callee, std::size_t callerFrame) const;
  // Embedded SQL instructions (vm_sql.cpp): false, or true with `exc` set
  // to the exception to raise.
  bool sqlStep(const Instr& I, Value* R, const Proto& p, Exception& exc);
  // Makes `owner` the acting user of the SQL connection; answers the one
  // before (vm_sql.cpp).
  std::string actAs(std::string owner);
  // The owner whose rights code of `p` running in the top frame has: its
  // own unit's owner, else (a built-in package's body that stored code
  // called) that of the nearest stored unit below it in the run; null when
  // there is none, and the acting user stays as it is.
  const std::string* rightsOwner(const Proto& p) const {
    if (!p.owner.empty()) return &p.owner;
    if (!storedLoaded_) return nullptr;
    for (std::size_t i = frames_.size(); i-- > 0;)
      if (const Proto* q = frames_[i].proto; q && !q->owner.empty()) return &q->owner;
    return nullptr;
  }
  // While it lives, the SQL connection acts as rightsOwner(p).
  class OwnerRights {
   public:
    OwnerRights(Session& s, const Proto& p) {
      if (const std::string* owner = s.rightsOwner(p)) {
        s_ = &s;
        before_ = s.actAs(*owner);
      }
    }
    ~OwnerRights() {
      if (s_) s_->actAs(std::move(before_));
    }
    OwnerRights(const OwnerRights&) = delete;
    OwnerRights& operator=(const OwnerRights&) = delete;

   private:
    Session* s_ = nullptr;
    std::string before_;
  };
  // While it lives, the SQL connection acts as the session user: what is
  // typed at a debug stop is the session user's own, whatever owner's rights
  // were in force where the run stopped (a trigger that stored code fired).
  class SessionRights {
   public:
    explicit SessionRights(Session& s) : s_(s), before_(s.actAs({})) {}
    ~SessionRights() { s_.actAs(std::move(before_)); }
    SessionRights(const SessionRights&) = delete;
    SessionRights& operator=(const SessionRights&) = delete;

   private:
    Session& s_;
    std::string before_;
  };
  // Closes the cursors of a run that ended (package cursors stay open).
  void sqlRunEnded();
  bool hasLiveRuns() const;  // a run context running or suspended
  struct SqlState;
  // HostGet and HostSet (vm_host.cpp): false, or true with `exc` set.
  bool hostStep(const Instr& I, Value* R, const Proto& p, Exception& exc);

  std::vector<std::unique_ptr<Proto>> protos_;
  std::vector<std::shared_ptr<const CheckedUnit>> units_;
  // Units whose code generation failed: not loaded, only kept alive.
  std::vector<std::shared_ptr<const CheckedUnit>> failed_;
  void discardFailedLoad(std::size_t made, std::span<const PackageState> before,
                         std::shared_ptr<const CheckedUnit> unit);
  std::unordered_map<const Node*, Proto*> bodies_;
  // Installed bodies by the symbol of their unit's specification, and by
  // "UNIT.NAME/nparams" for the subprograms of installed packages.
  std::unordered_map<const Symbol*, Proto*> bound_;
  std::unordered_map<std::string, Proto*> installedByName_;
  // The unit loaded last under each host identity, and the subprograms of
  // units given way to, each to its counterpart in the unit that replaced it.
  std::unordered_map<const void*, const CheckedUnit*> loadedAs_;
  std::unordered_map<const Symbol*, const Symbol*> replacedBy_;
  void supersede(const CheckedUnit& earlier, const CheckedUnit& now);
  bool resolveAs(const Symbol* s, Callee& c);
  std::vector<std::shared_ptr<void>> kept_;
  // The subprogram `name` of loaded unit `unit` taking `nargs` parameters,
  // for calls that installed code names by unit and name only.
  bool resolveByName(Callee& c);
  std::unordered_map<std::string, NativeFn> natives_;
  std::vector<PackageState> packages_;
  std::unordered_map<std::string, std::uint32_t> packageIds_;
  std::unordered_map<const Symbol*, std::uint32_t> globalSlots_;
  std::vector<Value> globals_;
  std::vector<Value> stack_;
  Frames frames_;
  std::vector<Held> held_;
  std::uint64_t stepLimit_ = 0;
  std::size_t registerLimit_ = std::size_t{1} << 21;
  std::uint32_t pkgToInit_ = 0;
  std::shared_ptr<SqlState> sql_;
  bool storedLoaded_ = false;  // loadStored loaded code of a database owner
  std::shared_ptr<HostValues> hosts_;
  LayoutGuard layoutGuard_;
  // The run whose stacks are stack_ and frames_ now (null for a plain run).
  RunContext* activeRun_ = nullptr;
  Stacks spare_;  // kept from plain run to plain run
  std::vector<std::unique_ptr<RunContext>> runs_;
  std::unique_ptr<DebugState> debug_;

  // Bodies that only pass their parameters on to a foreign call are called
  // straight through to it, without a frame of their own (vm_frameless.cpp).
  // Their frame is made the moment anything could see it: a stop, an
  // error, a first call, Halvec code run from inside the foreign call, or a
  // look at the active run's frames.
  struct Frameless {
    const Proto* proto = nullptr;
    std::uint32_t base = 0;
    std::uint32_t ret = 0;
    std::int32_t link = -1;
  };
  // What such a body does, worked out once from its code: where each
  // argument of its one foreign call comes from, and what it returns.
  struct ForwardPlan {
    enum class From : std::uint8_t { Param, Global };
    struct Arg {
      From from = From::Param;
      std::uint32_t index = 0;
    };
    std::uint32_t callee = 0;     // the call's entry in the body's callees
    std::uint32_t callPc = 0;     // the Call instruction
    std::uint16_t argAt = 0;      // its first argument register
    std::vector<Arg> args;
    std::int32_t coerceType = -1;  // the result's conversion, if any
    std::uint32_t coercePc = 0;
    bool result = false;           // a function returning the call's result
    bool tried = false;            // a call went through the frame to bind it
  };
  enum class FramelessEnd : std::uint8_t { Returned, Framed, Failed };
  // Calls `at.proto` (its parameters in place at `at.base`) straight
  // through to its foreign call: Returned (results in the caller's
  // registers), Framed (its frame pushed, to go on from the frame's pc) or
  // Failed (its frame pushed, `err` to raise at the instruction before the
  // frame's pc).
  FramelessEnd callFrameless(const Frameless& at, int& err);
  // The body's plan (decided once; false: it has none).
  bool planFrameless(const Proto& p);
  void pushFrame(const Frameless& at, std::uint32_t pc);
  // Makes the frame of a foreign call under way in a frameless body.
  void settleFrameless();
  std::vector<ForwardPlan> plans_;
  // The frameless body whose foreign call is under way, its frame not made.
  struct Owed {
    Frameless at;
    std::uint32_t pc = 0;
    bool settled = false;
  };
  Owed* owed_ = nullptr;
  std::uint64_t framelessCalls_ = 0;

  // Native rows of INTERFACE subprograms (native.cpp).
  void bindInterfaces(const CheckedUnit& unit);
  void bindRow(const Symbol* subprogram, NativeRow row);
  // The row an INTERFACE subprogram is bound to, its table up to date; null
  // when the subprogram is bound to none. The call site keeps the row found:
  // rows are rebound in place and never removed.
  NativeRow* nativeRowFor(Callee& callee);
  int callInterface(const Symbol& callee, NativeRow& row, std::size_t at);  // arguments at stack_[at]
  // Binds the call site to the direct form of its row (up to date, as
  // nativeRowFor leaves it), or to none, for the current registrations.
  void bindDirect(Callee& callee, const NativeRow& row);
  std::unordered_map<const Symbol*, NativeRow> nativeRows_;
  std::unordered_map<std::string, std::shared_ptr<const native::NativeTable>> nativeTables_;
  std::uint64_t nativeGeneration_ = 1;
  // Native calls under way, and the tables replaced meanwhile (kept until
  // the outermost of them ends, since one of their functions may be running).
  std::uint32_t nativeDepth_ = 0;
  // The reason a native call raised with, for the exception's message.
  std::string nativeReason_;
  bool nativeOwnText_ = false;  // nativeReason_ is the exception's whole text
  std::vector<TraceEntry> nativeFrames_;  // raiseFrom's, for the next raise
  std::vector<std::shared_ptr<const native::NativeTable>> retiredTables_;
  std::uintptr_t nativeContext_ = 0;
  // On the heap, so that a slot replaced while it runs stays where it is
  // (kept in retiredCalls_ until the outermost native call ends).
  std::unique_ptr<ForeignCall> foreignCall_;
  std::vector<std::unique_ptr<ForeignCall>> retiredCalls_;
  std::string userName_;
};

// Code generation of one checked unit into the session (codegen.cpp).
const Proto* generate(Session& session, const CheckedUnit& unit, std::string& error);
// Where the code of a unit would pass what one instruction can address
// (65,535 constants, registers or places in one body), and why; found by
// generating the code once in a session of its own. Nothing when it fits
// (or its code cannot be made for another reason, which loading reports).
struct CodeLimit {
  std::uint32_t line = 0;
  std::string why;
};
std::optional<CodeLimit> codeLimit(const CheckedUnit& unit);

// The built-in function of that STANDARD name, or -1 (stdlib.cpp).
int builtinId(std::string_view name);
// Runs built-in `id` over args (result into args[0]); 0 or an exception number.
int callBuiltin(int id, std::span<Value> args, std::size_t count);

// Objects (vm_object.cpp): attribute `index` of object `obj` into out (NULL
// for a NULL object; 6501 for a value of another shape), and attribute-wise
// equality, NULL when an attribute comparison is NULL and none differs.
int getAttribute(const Value& obj, std::size_t index, Value& out);
int objectEquals(const Value& a, const Value& b, Value& out);

// Collection method m of `table` (vm_table.cpp): its argument in args[0]
// (and args[1] for the two-argument forms), its result into args[0]; 0 or
// the exception number.
int tableMethod(Value& table, TableMethod m, Value* args);

}  // namespace engine::vm
