// Runs a fuzz target's body over every file of the given folders (or files),
// as the tests' replay of a kept corpus; a finding aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/usage.h"

// Defined by the fuzz target linked with this main, which hands it the bytes of one file at a
// time, so a kept corpus can run without the fuzzing engine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr const char* kUsage =
      "usage: TARGET_replay FILE-OR-FOLDER...\n"
      "Runs the fuzz target over each file (and each file of each folder).\n";
  if (auto rc = common::usageExit(argc, argv, kUsage)) return *rc;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    std::vector<std::filesystem::path> files;
    // A folder is read one level deep: subfolders and other non-regular entries are skipped,
    // whereas a path that is not a folder is taken as given.
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
    for (const auto& f : files) {
      replay(f);
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  // Replaying nothing counts as failure, so an empty corpus folder cannot pass as a successful
  // test.
  return count > 0 ? 0 : 1;
}
