// File names on this platform: the parts of a path, comparison of file names.
#include "foundation/sqzfi.h"

#include "common/env.h"
#include "nls/nls.h"

namespace qz {

namespace {
// Takes path text apart and compares names without touching the file system. Base name, file name
// and extension share one helper that cuts after the last separator, so a dot in a directory name
// is not taken for the start of an extension. The search-path parser works on the whole setting
// instead, and the file-type hooks ignore their arguments.
constexpr std::string_view kSeparators = "/\\";

std::string_view fileNamePart(std::string_view path) {
  auto sep = path.find_last_of(kSeparators);
  // A path ending in a separator, such as "a/b/", gives an empty name, since substr accepts a
  // start equal to the size.
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}
}  // namespace

std::string sqzfibasename(common::Env&, std::string_view path) {
  std::string_view name = fileNamePart(path);
  // Only the last dot cuts, so "a.b.c" gives "a.b".
  auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::optional<std::string> sqzfifilename(common::Env&, std::string_view path) {
  if (path.empty()) return std::nullopt;
  return std::string(fileNamePart(path));
}

std::optional<std::string> sqzfiextension(common::Env&, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string_view file = fileNamePart(name);
  auto dot = file.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  return std::string(file.substr(dot + 1));
}

bool sqzfiequal(common::Env&, std::optional<std::string_view> a,
                std::optional<std::string_view> b) {
  if (!a || !b) return !a && !b;
  return nls::equalNoCase(*a, *b);
}

std::unique_ptr<common::SearchPath> sqzfiparsepath(common::Env& env, std::string_view path) {
  auto result = std::make_unique<common::SearchPath>();
  // ";" is one byte that never occurs inside a multibyte UTF-8 character.
  std::size_t start = 0;
  // Runs once more than there are semicolons: "a;;b" gives three locations, the middle one empty,
  // and an empty path gives one.
  for (;;) {
    std::size_t end = path.find(';', start);
    std::string_view element =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (element.size() > kMaxPathElement) {
      // The message quotes the start by characters, not bytes, so it does not end inside a
      // multibyte character.
      std::string head(element.substr(0, nls::bytesOfChars(element, 64)));
      env.errors().push(kPathElementTooLong, {head + "...", std::to_string(kMaxPathElement)});
      return nullptr;
    }
    result->append(common::Location::file(element));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

int sqzfitypecreator(common::Env&, std::string_view, std::string_view, std::string_view) {
  return 0;
}
int sqzfirostypecreator(common::Env&, std::string_view) { return 0; }
int sqzfidlogfilter(void*, int (*)(const void*)) { return 0; }
int sqzfipllfilter(const void*) { return 0; }
int sqzfisavefilter(void*) { return 0; }

}  // namespace qz
