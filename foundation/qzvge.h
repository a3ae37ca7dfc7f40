// Version of the library: the packed number, its parts, release status and banner.
#pragma once

#include <cstdint>
#include <string>

namespace common { class Env; }

namespace qz {

struct qzvgeVersion {
  std::uint32_t packed = 0;  // major<<24 | minor<<20 | release<<12 | patch<<8 | port
  std::uint16_t major = 0, minor = 0, release = 0, patch = 0, port = 0;
  int status = 0;            // 0 production
  std::string statusText;    // "Production", ...
  std::string banner;        // "Quorin Wrenwork V10.1.0.0.0 - Production"
};

constexpr std::uint32_t qzvgepack(unsigned major, unsigned minor, unsigned release,
                                  unsigned patch, unsigned port) {
  return (major & 0xffu) << 24 | (minor & 0xfu) << 20 | (release & 0xffu) << 12 |
         (patch & 0xfu) << 8 | (port & 0xffu);
}

qzvgeVersion qzvget(common::Env& env);
const char* qzvgestatustext(int status);

}  // namespace qz
