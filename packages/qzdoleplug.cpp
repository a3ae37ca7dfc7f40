// Automation classes of plug-in libraries.
#include "packages/qzdoleplug.h"

#include <map>
#include <memory>
#include <mutex>

#include "os/library.h"
#include "prefs/store.h"

namespace qz {

namespace {

constexpr std::string_view kSection = "OLE2";
constexpr std::string_view kKey = "PlugIns";

// Outcomes are keyed by the path exactly as written and kept for failures too, so a path that
// failed once is not tried again.
struct Tried {
  std::mutex mutex;
  std::map<std::string, OlePluginResult, std::less<>> byPath;
};

Tried& tried() {
  static Tried t;
  return t;
}

OlePluginResult failed(std::string_view path, std::uint32_t code, std::string why) {
  return {std::string(path), code, "automation plug-in " + std::string(path) + ": " + why};
}

OlePluginResult load(std::string_view path) {
  std::string error;
  // The empty test comes first because front() needs at least one character.
  if (path.empty() || path.front() != '/') return failed(path, kOleDllNotFound, "not an absolute path");
  std::unique_ptr<os::Library> library = os::Library::open(path, error);
  if (!library) return failed(path, kOleDllNotFound, error);
  auto entry = reinterpret_cast<OlePluginEntry>(library->symbol(kOlePluginEntry));
  if (!entry) return failed(path, kOleErrorInDll, std::string("exports no ") + kOlePluginEntry);
  // Static, so the pointer handed to a plug-in stays valid after its entry point returns. The
  // lambda captures nothing, which lets it convert to the plain function pointer that
  // registerClass is.
  static const OlePluginHost host{kOlePluginAbi, [](std::string_view name, OleFactory factory) {
                                    oleRegisterClass(name, std::move(factory));
                                  }};
  // Mapped from here on, even when it refuses: it may have registered some
  // classes before refusing.
  oleKeepLibrary(std::move(library));
  // The entry pointer outlives the move of the library above because the registry keeps the code
  // mapped. Nothing is unregistered on a refusal.
  if (const int answer = entry(&host); answer != 0)
    return failed(path, kOleErrorInDll, "refused to register (answer " + std::to_string(answer) + ")");
  return {std::string(path), 0, {}};
}

}  // namespace

OlePluginResult oleLoadPlugin(std::string_view path) {
  Tried& t = tried();
  // Held through the load: a plug-in is never loaded twice by two threads.
  std::lock_guard lock(t.mutex);
  if (auto it = t.byPath.find(path); it != t.byPath.end()) return it->second;
  // The plug-in's entry point runs inside this call with the mutex held, so it must not lead back
  // into oleLoadPlugin.
  OlePluginResult r = load(path);
  t.byPath.emplace(std::string(path), r);
  return r;
}

// Reads the preference on every call. Paths already tried answer from the record, so an old
// failure is reported again without another load.
std::vector<OlePluginResult> oleLoadPreferredPlugins() {
  std::vector<OlePluginResult> failures;
  const prefs::PrefLookup list = prefs::PrefStore().get(kSection, kKey, prefs::PrefType::Text);
  if (list.status == prefs::PrefStatus::Failed) {
    failures.push_back({"", kOleDllNotFound, "automation plug-ins: " + list.error});
    return failures;
  }
  std::string_view rest = list.value.text;
  while (!rest.empty()) {
    // For "/a.so::/b.so" the loop sees "/a.so", an empty piece, then "/b.so". Without a colon,
    // substr takes all that is left and rest becomes empty, which ends the loop.
    const std::size_t colon = rest.find(':');
    const std::string_view path = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Stray colons are skipped here; oleLoadPlugin would report an empty path as a failure.
    if (path.empty()) continue;
    if (OlePluginResult r = oleLoadPlugin(path); r.code != 0) failures.push_back(std::move(r));
  }
  return failures;
}

}  // namespace qz
