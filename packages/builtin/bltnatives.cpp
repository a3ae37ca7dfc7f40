// The native tables of the built-in packages, one function per package.
#include "packages/builtin/bltnatives.h"

#include <string_view>

#include "packages/builtin/bltsession.h"

namespace builtin {

namespace {

struct Maker {
  std::string_view package;
  engine::native::NativeTable (*make)();
};

// A package missing here has no natives in this build yet.
constexpr Maker kMakers[] = {
    {"TEXT_IO", textIoNatives},
    {"TOOL_ERR", toolErrNatives},
    {"TOOL_ENV", toolEnvNatives},
    {"LIST", listNatives},
};

}  // namespace

engine::native::NativeTable nativesOf(std::string_view package) {
  for (const Maker& m : kMakers) {
    if (m.package == package) return m.make();
  }
  return {};
}

}  // namespace builtin
