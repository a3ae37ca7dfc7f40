// Version of the library: the packed number, its parts, release status and banner.
#include "foundation/qzvge.h"

#include <array>
#include <cstdint>

#include "common/env.h"
#include "foundation/qzxst.h"

namespace qz {
namespace {
// The library's version is a build setting.
constexpr std::int32_t kMajor = 10, kMinor = 1, kRelease = 0, kPatch = 0, kPort = 0;
constexpr int kStatus = 0;
}  // namespace

const char* qzvgestatustext(int status) {
  switch (status) {
    case 0: return "Production";
    case 1: return "Beta";
    case 2: return "Alpha";
    case 3: return "Development";
    case 4: return "Limited Production";
    default: return "***UNKNOWN RELEASE STATUS***";
  }
}

qzvgeVersion qzvget(common::Env& env) {
  qzvgeVersion v;
  v.packed = qzvgepack(kMajor, kMinor, kRelease, kPatch, kPort);
  v.major = kMajor; v.minor = kMinor; v.release = kRelease; v.patch = kPatch; v.port = kPort;
  v.status = kStatus;
  v.statusText = qzvgestatustext(kStatus);
  // Formatted afresh on every request, in a buffer of 128 bytes.
  std::array<std::string_view, 1> texts{v.statusText};
  std::array<std::int32_t, 5> numbers{kMajor, kMinor, kRelease, kPatch, kPort};
  qzxstprintf(env, v.banner, 128, "Quorin Wrenwork V%d.%d.%d.%d.%d - %s", texts, numbers);
  return v;
}

}  // namespace qz
