// A shared library loaded at run time, and its symbols by name. Only an
// absolute path is loaded, so no search path (and no library planted in the
// working directory) can choose the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace os {

class Library {
 public:
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library at `path`; null with `error` set when the path is not
  // absolute or the file does not load.
  static std::unique_ptr<Library> open(std::string_view path, std::string& error);
  // The address of a symbol, or null.
  void* symbol(std::string_view name) const;

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace os
