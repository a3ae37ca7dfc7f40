// Registers QNT_FFI with every package session: its state and its native table.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "packages/builtin/bltsession.h"
#include "packages/qzdff.h"

namespace qz {

namespace {

// Room a C_CHAR_PTR argument gets at least, so a function that fills an
// output buffer has space; HALVEC_FFI_TEXT_MIN sets another size.
std::size_t textMinimum() {
  constexpr std::size_t kDefault = 4096;
  const char* v = std::getenv("HALVEC_FFI_TEXT_MIN");
  if (!v || !*v) return kDefault;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v, &end, 10);
  return end && *end == '\0' && n >= 1 && n <= (1ul << 24) ? n : kDefault;
}

}  // namespace

void qzdffregister() {
  static std::once_flag once;
  std::call_once(once, [] {
    builtin::addNativeProvider([](builtin::PackageSession& packages) {
      auto state = std::make_shared<FfiState>(packages, textMinimum());
      FfiState* raw = state.get();
      packages.addNatives("QNT_FFI", qzdfftable(*raw));
      packages.setForeignCall(
          [raw](engine::native::NativeCall& call, std::uint16_t selector) { return qzdffcallforeign(*raw, call, selector); });
      packages.keep(std::move(state));
    });
  });
}

}  // namespace qz
