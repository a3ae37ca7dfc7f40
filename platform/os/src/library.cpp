// A shared library loaded at run time, and its symbols by name.
#include "os/library.h"

#include <dlfcn.h>

namespace os {

Library::~Library() { ::dlclose(handle_); }

std::unique_ptr<Library> Library::open(std::string_view path, std::string& error) {
  if (path.empty() || path.front() != '/') {
    error = "not an absolute path: " + std::string(path);
    return nullptr;
  }
  const std::string p(path);
  void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    error = e ? e : "cannot load " + p;
    return nullptr;
  }
  return std::unique_ptr<Library>(new Library(h));
}

void* Library::symbol(std::string_view name) const {
  const std::string n(name);
  return ::dlsym(handle_, n.c_str());
}

}  // namespace os
