// A POSIX path split into its parts.
#include "core/file_name.h"

namespace core {

// Splits a path by scanning back from its end: trailing slashes go first, then the last slash
// parts directory from file name, and the last dot parts name from extension. "/a//b.tar.gz"
// yields "/a", "b.tar" and "gz".
Result<FileName> FileName::parse(std::string_view path) {
  if (path.empty()) return Status::EmptyName;
  FileName f;
  f.absolute_ = path.front() == '/';
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "dir/" names "dir"
  std::string_view p = path.substr(0, end);
  size_t slash = p.rfind('/');
  std::string_view dir, last;
  if (p == "/") {
    dir = "/";
  } else if (slash == std::string_view::npos) {
    last = p;
  } else {
    last = p.substr(slash + 1);
    size_t d = slash;
    while (d > 0 && p[d - 1] == '/') --d;
    dir = d == 0 ? std::string_view("/") : p.substr(0, d);
  }
  size_t dot = last.rfind('.');
  bool allDots = last.find_first_not_of('.') == std::string_view::npos;
  std::string_view name = last, ext;
  // A leading dot or an all-dot name such as ".." starts no extension; "a." has an empty one, told
  // apart by hasDot_.
  if (dot != std::string_view::npos && dot > 0 && !allDots) {
    name = last.substr(0, dot);
    ext = last.substr(dot + 1);
    f.hasDot_ = true;
  }
  if (dir.size() > kMaxPart || last.size() > kMaxPart) return Status::NameTooLong;
  f.directory_ = dir;
  f.fileName_ = last;
  f.name_ = name;
  f.extension_ = ext;
  return f;
}

}  // namespace core
