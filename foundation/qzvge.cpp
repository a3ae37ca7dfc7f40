#include "foundation/qzvge.h"

#include <cstdio>

#include "common/env.h"

namespace qz {
namespace {
// The library's version is a build setting.
constexpr unsigned kMajor = 10, kMinor = 1, kRelease = 0, kPatch = 0, kPort = 0;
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

qzvgeVersion qzvget(common::Env&) {
  qzvgeVersion v;
  v.packed = qzvgepack(kMajor, kMinor, kRelease, kPatch, kPort);
  v.major = kMajor; v.minor = kMinor; v.release = kRelease; v.patch = kPatch; v.port = kPort;
  v.status = kStatus;
  v.statusText = qzvgestatustext(kStatus);
  char buf[128];
  std::snprintf(buf, sizeof buf, "Quorin Wrenwork V%u.%u.%u.%u.%u - %s", kMajor, kMinor,
                kRelease, kPatch, kPort, v.statusText.c_str());
  v.banner = buf;
  return v;
}

}  // namespace qz
