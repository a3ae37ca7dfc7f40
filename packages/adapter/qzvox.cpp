// The stand-in non-native adapter: a shared library with the two entry
// points the SQL packages resolve by name. It reaches no outside data
// source. It serves, for tests, a stub for every stored subprogram whose
// name begins with VOX_ (a procedure that does nothing), and two result sets
// per cursor: the first MORE_RESULT_SETS of a cursor finds one more, the
// next finds none.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex lock;
std::map<std::pair<const void*, int>, int> asked;  // MORE_RESULT_SETS calls per cursor

bool stubName(const char* name) {
  if (!name || std::strncmp(name, "VOX_", 4) != 0) return false;
  for (const char* p = name; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
  }
  return std::strlen(name) <= 30;
}

}  // namespace

extern "C" {

// 0 with a malloc'd source text for a known stub, 1 otherwise.
__attribute__((visibility("default"))) int tvofpu2find(void*, void*, const char* name, char** text, int* length) {
  if (!text || !length || !stubName(name)) return 1;
  const std::string source = "PROCEDURE " + std::string(name) + " IS\nBEGIN\n  NULL;\nEND;\n";
  char* out = static_cast<char*>(std::malloc(source.size() + 1));
  if (!out) return 1;
  std::memcpy(out, source.c_str(), source.size() + 1);
  *text = out;
  *length = static_cast<int>(source.size());
  return 0;
}

// 0 when the cursor has a further result set.
__attribute__((visibility("default"))) int tvofpkgMoreResultSets(void* host, int cursor) {
  std::lock_guard g(lock);
  return asked[{host, cursor}]++ == 0 ? 0 : 1;
}

}
