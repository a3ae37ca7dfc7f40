// Batch conversion of a library file without windows, as a host runs it.
#include "convert/qzzcxfile.h"

#include <filesystem>
#include <span>
#include <vector>

#include "common/env.h"
#include "common/location.h"
#include "convert/qzzcx.h"
#include "convert/qzzcxlog.h"
#include "convert/qzzcxrun.h"
#include "nls/nls.h"
#include "units/qzpol.h"

namespace qz {

namespace fs = std::filesystem;

namespace {

inline constexpr common::MsgCode kNoLibrary = common::msgcode("qzzcx", 2);
inline constexpr common::MsgCode kOverOriginal = common::msgcode("qzzcx", 3);
inline constexpr common::MsgCode kCopy = common::msgcode("qzzcx", 4);
inline constexpr common::MsgCode kNotAFile = common::msgcode("qzzcx", 5);
inline constexpr common::MsgCode kNotALibrary = common::msgcode("qzzcx", 6);
// The store's own refusal of a file that holds no library store.
inline constexpr common::MsgCode kStoreNotOpened = common::msgcode("qzpli", 38);

// A scratch file removed on every way out unless kept.
struct Scratch {
  fs::path path;
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
  }
};

// The pending messages name the user's file where they named the scratch
// copy the run works on: that copy is gone by the time they are read.
void nameTheOriginal(common::Env& env, const fs::path& copy, const std::string& original) {
  std::vector<common::ErrorEntry> held;
  for (; env.errors().count() > 0; env.errors().pop()) held.push_back(*env.errors().entry(-1));
  for (auto e = held.rbegin(); e != held.rend(); ++e) {
    for (std::string& arg : e->args)
      if (arg == copy.string()) arg = original;
    env.errors().pushv(e->code, std::span<const std::string>(e->args));
  }
}

// The library's name: its file's name without directory and extension.
std::string libraryName(const fs::path& file) { return nls::toUpper(file.stem().string()); }

}  // namespace

int qzzcxconvertfile(common::Env& env, qzpcx& cx, const qzzcxfile& how, std::string& logPath) {
  std::error_code ec;
  const fs::path original(how.library);
  if (!fs::exists(original, ec)) {
    env.errors().push(kNoLibrary, {how.library});
    return kQzzcxFailed;
  }
  // There, but a folder or another kind of entry: the user needs to hear
  // what it is, not that it is missing.
  if (!fs::is_regular_file(original, ec)) {
    env.errors().push(kNotAFile, {how.library});
    return kQzzcxFailed;
  }
  if (how.saveAs && fs::exists(*how.saveAs, ec) && fs::equivalent(original, *how.saveAs, ec)) {
    env.errors().push(kOverOriginal, {*how.saveAs});
    return kQzzcxFailed;
  }
  // The run works on a copy: the original stays as it was, whatever happens.
  Scratch copy;
  const fs::path target = how.saveAs ? fs::path(*how.saveAs) : fs::temp_directory_path() / original.filename();
  copy.path = target.parent_path() / (".convert-" + std::to_string(::getpid()) + "-" + original.filename().string());
  if (!fs::copy_file(original, copy.path, fs::copy_options::overwrite_existing, ec)) {
    env.errors().push(kCopy, {copy.path.string(), ec.message()});
    return kQzzcxFailed;
  }
  qzpolattrs a;
  a.mask = kQzpolLocation | kQzpolName;
  a.location = common::Location::file(copy.path.string());
  a.name = libraryName(original);
  const int before = env.errors().count();
  qzpol* library = qzpolcreate(env, cx, a);
  if (!library) {
    // A file read whole that holds no library store is no library: said so,
    // in place of the store's words about a session it could not open.
    if (env.errors().last() == kStoreNotOpened) {
      while (env.errors().count() > before) env.errors().pop();
      env.errors().push(kNotALibrary, {how.library});
      return kQzzcxFailed;
    }
    nameTheOriginal(env, copy.path, how.library);
    return kQzzcxFailed;
  }

  qzzcxdesc d;
  d.mask = kQzzcxLibrary | kQzzcxTitle;
  d.library = library;
  d.title = a.name;
  if (how.log) {
    d.mask |= kQzzcxLogName;
    d.logName = *how.log;
  }
  if (how.append) {
    d.mask |= kQzzcxAppend;
    d.append = true;
  }
  if (how.reportOnly) {
    d.mask |= kQzzcxReportOnly;
    d.reportOnly = true;
  }
  logPath = qzzcxlogpath(how.log ? *how.log : qzzcxplainname(a.name));
  int result = qzzcxbatchconvert(env, cx, d);
  if (result != kQzzcxFailed && how.saveAs && qzpolsave(env, library, 0, 0, 0) != 0) result = kQzzcxFailed;
  if (qzpoldestroy(env, library, 1) != 0) result = kQzzcxFailed;
  if (result == kQzzcxFailed) nameTheOriginal(env, copy.path, how.library);
  if (result != kQzzcxFailed && how.saveAs) {
    fs::rename(copy.path, target, ec);
    if (ec) {
      env.errors().push(kCopy, {target.string(), ec.message()});
      return kQzzcxFailed;
    }
    copy.path.clear();
  }
  return result;
}

}  // namespace qz
