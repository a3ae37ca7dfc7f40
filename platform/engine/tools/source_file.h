// Reads a source file for hvc and hvrun whole, refusing what cannot be a
// source: a directory, an empty file, and one past the size the tools take.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace hvtools {

// The largest source file the tools read (64 MiB), so that a device or pipe
// named as a file that never ends takes no more memory than this.
inline constexpr std::size_t kSourceFileMax = std::size_t{64} << 20;

// The text of `file`, or false with the reason in `why` (empty when the file
// cannot be opened or read; "it is a directory", "it is empty", "it is
// larger than ... bytes").
inline bool readSource(const std::string& file, std::string& text, std::string& why) {
  text.clear();
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    why = "it is a directory";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why.clear();
    return false;
  }
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kSourceFileMax) {
      text.clear();
      why = "it is larger than " + std::to_string(kSourceFileMax) + " bytes";
      return false;
    }
  }
  if (in.bad()) {
    why.clear();
    return false;
  }
  // Blank lines and spaces hold no unit: a build that passes such a file has
  // the wrong file, and is told so rather than shown a clean compile.
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    why = "it is empty";
    return false;
  }
  return true;
}

}  // namespace hvtools
