// Automation classes of plug-in libraries. The preference [OLE2] PlugIns
// lists absolute paths of shared libraries, separated by ':'. Each is loaded
// once per process with the platform loader (a relative path is refused, so
// no search path or working directory chooses the file) and must export
//
//   extern "C" int halvec_ole_register(const qz::OlePluginHost* host);
//
// which checks host->abi, registers its classes through
// host->registerClass and answers 0 (anything else refuses the plug-in).
// A plug-in includes this header and packages/qzdole.h only: it links
// against nothing of ours. It stays mapped until the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packages/qzdole.h"

namespace qz {

// Raised when the host's side of this interface changes incompatibly.
inline constexpr std::uint32_t kOlePluginAbi = 1;

struct OlePluginHost {
  std::uint32_t abi;
  void (*registerClass)(std::string_view name, OleFactory factory);
};

inline constexpr const char* kOlePluginEntry = "halvec_ole_register";
using OlePluginEntry = int (*)(const OlePluginHost*);

// HRESULT-style codes of a plug-in that did not load.
inline constexpr std::uint32_t kOleDllNotFound = 0x800401F8;  // not absolute, or does not load
inline constexpr std::uint32_t kOleErrorInDll = 0x800401F9;   // no entry point, or it refused

// The outcome of one plug-in: code 0 when its classes are registered.
struct OlePluginResult {
  std::string path;
  std::uint32_t code = 0;
  std::string message;
};

// Loads the plug-in at `path` unless it was tried before in this process;
// either way answers the outcome of the one attempt.
OlePluginResult oleLoadPlugin(std::string_view path);

// Loads the plug-ins the preference lists (those not tried yet) and answers
// the failures among all of them, in the order listed; an unreadable
// preference file is a failure too.
std::vector<OlePluginResult> oleLoadPreferredPlugins();

}  // namespace qz
