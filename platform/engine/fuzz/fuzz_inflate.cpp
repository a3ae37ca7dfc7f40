// libFuzzer target over inflate: any bytes are refused with a status or
// accepted as a unit that flattens back to the same bytes (images of the
// current format), links into a session and runs there under a step budget;
// nothing crashes. Each input is tried as given and once more with its
// header made valid (magic, length and checksum fixed up, the version kept
// when it is one inflate reads, else the current one), so that mutations of
// real images reach the checks of the payload, in every format, instead of
// stopping at the checksum.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/env.h"
#include "engine/collection_budget.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "packages/builtin/bltsession.h"

namespace {

// Each input's work stays well under a second under the sanitizers: images
// beyond any real one's size are not read, a run takes at most this many
// steps, its frames this many registers together (a recursion of a large
// body stops with STORAGE_ERROR instead of allocating hundreds of
// megabytes), and EXTEND adds this many elements at most (it fills them one
// by one).
constexpr std::size_t kMaxImage = std::size_t{1} << 16;
constexpr std::uint64_t kStepBudget = 5000;
constexpr std::size_t kRegisterLimit = std::size_t{1} << 14;
constexpr std::int64_t kCollectionBudget = std::int64_t{1} << 16;
// Characters the built-in functions may read from texts in one run.
constexpr std::int64_t kTextWorkBudget = std::int64_t{1} << 19;

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xffffffffu;
  for (std::uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int k = 0; k < 4; ++k) v[at + k] = static_cast<std::uint8_t>(x >> (8 * k));
}

void tryImage(std::span<const std::uint8_t> bytes) {
  engine::image::CompiledUnit unit;
  std::string detail;
  if (engine::image::inflate(bytes, unit, detail) != engine::image::ImageStatus::Ok) {
    if (!unit.bodies.empty()) std::abort();  // a refused image hands out nothing
    return;
  }
  // flatten() writes the current format; older ones read into the same unit.
  const auto again = engine::image::flatten(unit);
  const bool current = bytes[4] == engine::image::kFormatVersion && bytes[5] == 0;
  if (current && (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin()))) {
    std::abort();
  }
  engine::vm::Session session;
  session.setStepLimit(kStepBudget);
  engine::vm::setCollectionBudget(kCollectionBudget);
  engine::vm::setTextWorkBudget(kTextWorkBudget);
  session.setRegisterLimit(kRegisterLimit);
  // The built-in packages' natives (the images' TEXT_IO calls reach them),
  // their output going nowhere.
  common::Env env;
  builtin::PackageSession packages(env);
  packages.setOutput([](std::string_view) {});
  packages.registerNatives(session);
  engine::image::Linker linker(session);
  const engine::vm::Proto* main = linker.install(unit);
  if (!main) return;
  const engine::vm::RunResult run = session.run(main);
  if (run.state == engine::vm::RunState::Unhandled && run.number <= 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxImage) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  tryImage(bytes);
  if (size < 16) return 0;
  std::vector<std::uint8_t> sealed(data, data + size);
  const bool known = data[5] == 0 && data[4] >= 1 && data[4] <= engine::image::kFormatVersion;
  const std::uint8_t version = known ? data[4] : static_cast<std::uint8_t>(engine::image::kFormatVersion);
  const std::uint8_t header[8] = {'H', 'V', 'I', 'M', version, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), sealed.begin());
  put32(sealed, 8, static_cast<std::uint32_t>(size - 16));
  put32(sealed, 12, crc32(std::span<const std::uint8_t>(sealed).subspan(16)));
  if (!std::equal(sealed.begin(), sealed.end(), data)) tryImage(sealed);
  return 0;
}
