// libFuzzer target: any bytes as a resource file, opened as RFOPEN opens it
// and read as RFREAD reads it: the object named on the first line ("kind
// name"), a string-table entry, and the same through the open-file search.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "packages/qzdtr.h"
#include "prefs/resource.h"

namespace {

// The probe the first line names; "string a" when it names none.
std::pair<std::string, std::string> probe(std::string_view data) {
  std::string_view first = data.substr(0, data.find('\n'));
  const std::size_t blank = first.find(' ');
  if (blank == std::string_view::npos || blank == 0) return {"string", "a"};
  return {std::string(first.substr(0, blank)), std::string(first.substr(blank + 1))};
}

// The file each input is written to, removed when the process ends (the
// ctest replay runs in every build and must not leave one per run).
struct ScratchFile {
  std::string path = "/tmp/fuzz_resfile." + std::to_string(getpid()) + ".res";
  ~ScratchFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  auto file = qz::qzdtropenfile(path);
  const auto [kind, name] = probe(bytes);
  std::string text;
  const prefs::ResourceFile* opened = file.get();
  const prefs::ResourceFile* none = nullptr;
  for (const prefs::ResourceFile* from : {opened, none}) {
    qz::qzdtrread(from, name, kind, text);
    qz::qzdtrread(from, "a", "string", text);
    qz::qzdtrread(from, name, "string", text);
  }
  return 0;
}
