// Temporary resource directories and a session whose texts come from them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/env.h"
#include "core/environment.h"
#include "foundation/qzpcx.h"
#include "foundation/qzprf.h"

namespace fixtures {

namespace fs = std::filesystem;

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(core::getEnv(name_)) {
    value ? core::setEnv(name_, *value) : core::unsetEnv(name_);
  }
  ~ScopedEnv() { old_ ? core::setEnv(name_, *old_) : core::unsetEnv(name_); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    static int n = 0;
    path_ = fs::temp_directory_path() /
            ("qztest-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Writes <dir>/<lang>/<file> and gives its path.
  fs::path write(const std::string& sub, const std::string& lang, const std::string& file,
                 const std::string& text) const {
    fs::path dir = path_ / sub / lang;
    fs::create_directories(dir);
    std::ofstream(dir / file) << text;
    return dir / file;
  }

 private:
  fs::path path_;
};

// A session whose resource file is the given text, found through QNTQZRESDIR
// in the session language US.
class Session {
 public:
  explicit Session(const std::string& resText)
      : lang_("LC_ALL", "C"), dirs_("QNTQZRESDIR", place(tmp_, resText)), cx(env) {
    cx.resfile = qz::qzprfcreate(env, {});
  }
  ~Session() {
    if (cx.resfile) qz::qzprfdestroy(env, std::move(cx.resfile));
  }

 private:
  static std::string place(const TempDir& tmp, const std::string& text) {
    tmp.write("res", "US", "qz.res", text);
    return (tmp.path() / "res").string();
  }
  ScopedEnv lang_;
  TempDir tmp_;
  ScopedEnv dirs_;

 public:
  common::Env env;
  qz::qzpcx cx;
};

}  // namespace fixtures
