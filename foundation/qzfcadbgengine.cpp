// The debugger calls on the Halvec engine: the instance's current engine session answers them.
#include "foundation/qzfcadbgengine.h"

#include <cctype>
#include <string>

#include "engine/debug.h"
#include "engine/kernel_error.h"
#include "engine/run.h"
#include "engine/symbols.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzhvs.h"

namespace qz {

namespace {

namespace vm = engine::vm;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

class EngineDebugger final : public qzfcadebugger {
 public:
  explicit EngineDebugger(qzhvsinstance& instance) : in_(instance) {}

  int stopLocation(const vm::StopEvent& event, qzfcastop& where) override {
    if (!event.run) engine::raiseKernelError(kKernelNoRun, "debug event without a run");
    where = {};
    where.line = event.line;
    where.unit = event.unit;
    where.name = std::string(event.unitName);
    if (event.unit) {
      where.kind = event.unit->kind;
      where.owner = event.unit->owner;
    }
    return 0;
  }

  // The engine's break results (0, 1, 12, 13) are the debug-request results.
  int lineLocation(const engine::CheckedUnit& unit, std::uint32_t line, std::uint32_t& location) override {
    vm::BreakId id = 0;
    const int r = vm::breakAt(session(), unit, line, id);
    location = id;
    return r;
  }
  int lineLocationAgain(const engine::CheckedUnit& unit, std::uint32_t line, std::uint32_t& location) override {
    return lineLocation(unit, line, location);
  }
  int enableLocation(std::uint32_t location) override { return vm::enableBreak(session(), location); }
  int disableLocation(std::uint32_t location) override { return vm::disableBreak(session(), location); }
  int deleteLocation(std::uint32_t location) override { return vm::deleteBreak(session(), location); }
  int codeLines(const engine::CheckedUnit& unit, std::vector<std::uint8_t>& bits) override {
    bits = vm::codeLines(session(), unit);
    return 0;
  }

  int assign(vm::RunContext* run, std::uint32_t depth, std::string_view text) override {
    return vm::assignScalar(sessionOf(run), run, {}, depth, text);
  }

  int stack(vm::RunContext* run, std::vector<vm::FrameInfo>& frames) override {
    if (!run) engine::raiseKernelError(kKernelNoRun, "no run to read the stack of");
    frames = session().frames(*run);
    return frames.empty() ? kQzfcaNoStack : 0;
  }

  // The list is read for its names: no collection's elements.
  int packages(std::vector<vm::PackageView>& list) override {
    list = vm::instantiatedPackages(session(), 0);
    return 0;
  }

  int packageValues(std::string_view package, std::vector<vm::VarNode>& values, std::size_t window) override {
    return vm::packageVariables(session(), upper(package), values, window) ? 0 : kQzfcaUnknown;
  }

  int packageElements(std::string_view package, std::span<const std::uint32_t> path, std::size_t first,
                      std::size_t count, std::size_t window, std::vector<vm::VarNode>& out) override {
    return vm::packageElements(session(), upper(package), path, first, count, window, out) ? 0 : kQzfcaUnknown;
  }

  int setScalar(const qzfcascalar& scalar, std::string_view text) override {
    return vm::assignScalar(scalar.package.empty() ? sessionOf(scalar.run) : session(), scalar.run, scalar.package,
                            scalar.depth, text);
  }

  // A package variable is read by its qualified name and without the run,
  // so that a local of the same name does not hide it.
  int getScalar(const qzfcascalar& scalar, std::string& text) override {
    if (scalar.package.empty()) return vm::readScalar(sessionOf(scalar.run), scalar.run, scalar.depth, scalar.name, text);
    return vm::readScalar(session(), nullptr, 0, scalar.package + "." + scalar.name, text);
  }

 private:
  vm::Session& session() {
    vm::Session* s = in_.currentSession();
    if (!s) engine::raiseKernelError(kKernelNoSession, "no current engine session");
    return *s;
  }

  // A run's frames live in its own engine session: stored code runs in the
  // database's, not in the instance's current one.
  vm::Session& sessionOf(vm::RunContext* run) { return run ? run->session() : session(); }

  qzhvsinstance& in_;
};

}  // namespace

std::unique_ptr<qzfcadebugger> qzfcaenginedebugger(qzhvsinstance& instance) {
  return std::make_unique<EngineDebugger>(instance);
}

}  // namespace qz
