// The Halvec virtual machine: an engine session holds the code of the units
// loaded into it, package state and the native subprograms it offers, and
// runs anonymous blocks. Frames are data on the session's own stack, so a
// Halvec call never recurses in C++ and a run returns to its caller with a
// state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bytecode.h"
#include "engine/value.h"

namespace engine {
struct CheckedUnit;
struct Node;
}  // namespace engine

namespace engine::vm {

enum class RunState : std::uint8_t { Finished = 0, Failed = 1, Unhandled = 3 };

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
  enum class State : std::uint8_t { Fresh, Initialising, Ready } state = State::Fresh;
};

struct Exception {
  int number = 0;                  // positive; 0 for user-declared without number
  const Symbol* symbol = nullptr;  // user-declared identity
  std::string message;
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
  // Runs an anonymous block to its end or its unhandled exception.
  RunResult run(const Proto* main);
  // Offers a native subprogram for UNIT.NAME (a specification without body).
  void addNative(std::string_view unit, std::string_view name, NativeFn fn);
  // Drops the state of every package (next use initialises again).
  void resetPackages();
  // Upper bound on executed instructions per run (0: none); a run past it
  // fails.
  void setStepLimit(std::uint64_t steps) { stepLimit_ = steps; }

  // Used by code generation.
  std::uint32_t packageId(std::string_view name);
  PackageState& package(std::uint32_t id) { return packages_[id]; }
  std::uint32_t globalSlot(const Symbol* s, std::uint32_t pkg);
  bool hasGlobal(const Symbol* s) const { return globalSlots_.count(s) != 0; }
  Proto* newProto();
  void bindBody(const Node* body, Proto* p) { bodies_[body] = p; }

 private:
  struct Frame {
    const Proto* proto = nullptr;
    std::uint32_t pc = 0;
    std::uint32_t base = 0;
    std::int32_t link = -1;       // frame of the lexically enclosing body
    std::uint32_t ret = 0;        // caller's argument registers (absolute)
    bool pending = false;         // pushed beneath another, not started yet
    std::vector<Exception> handling;
    // The nearest frame beneath with an exception in hand (-1: none). Frames
    // beneath the running one do not change, so it holds while this runs.
    std::int32_t handlerBelow = -1;
  };
  bool resolve(Callee& c);
  bool raise(Exception e, std::size_t baseFrame, RunResult& result);
  RunResult execute(std::size_t baseFrame);
  const Exception* inHand(const Frame& top, std::size_t baseFrame) const;
  std::int32_t linkFor(const Proto* callee, std::size_t callerFrame) const;

  std::vector<std::unique_ptr<Proto>> protos_;
  std::vector<std::shared_ptr<const CheckedUnit>> units_;
  std::unordered_map<const Node*, Proto*> bodies_;
  std::unordered_map<std::string, NativeFn> natives_;
  std::vector<PackageState> packages_;
  std::unordered_map<std::string, std::uint32_t> packageIds_;
  std::unordered_map<const Symbol*, std::uint32_t> globalSlots_;
  std::vector<Value> globals_;
  std::vector<Value> stack_;
  std::vector<Frame> frames_;
  std::uint64_t stepLimit_ = 0;
  std::uint32_t pkgToInit_ = 0;
};

// Code generation of one checked unit into the session (codegen.cpp).
const Proto* generate(Session& session, const CheckedUnit& unit, std::string& error);

// The built-in function of that STANDARD name, or -1 (stdlib.cpp).
int builtinId(std::string_view name);
// Runs built-in `id` over args (result into args[0]); 0 or an exception number.
int callBuiltin(int id, std::span<Value> args, std::size_t count);

}  // namespace engine::vm
