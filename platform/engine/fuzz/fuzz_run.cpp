// libFuzzer target over compile and run: any bytes are compiled as a unit;
// when that compiles clean and code generation takes it, the session runs
// it under a step budget. Nothing may crash, hang or leak; a run ends
// finished, failed or with an unhandled exception that has a number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/compile.h"
#include "engine/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::CompileResult r = engine::compileUnit({}, text, {}, engine::CompileOptions{}, nullptr);
  if (r.hasErrors() || !r.unit) return 0;
  engine::vm::Session session;
  session.setStepLimit(100000);
  std::string error;
  const engine::vm::Proto* main = session.load(r.unit, error);
  if (!main) return 0;
  const engine::vm::RunResult run = session.run(main);
  if (run.state == engine::vm::RunState::Unhandled && run.number <= 0) std::abort();
  return 0;
}
