// Keeping a library consistent while it is written: the working copy of a library file.
#include "units/qzplilock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "common/env.h"
#include "common/filenames.h"
#include "core/environment.h"
#include "db/library_tables.h"
#include "db/session.h"
#include "db/statement.h"
#include "units/qzpli.h"
#include "units/qzplidb.h"

namespace qz {

using common::Env;
using common::MsgCode;

namespace {

MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

std::string directoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string fileOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Forces a file's (or directory's) contents to the disk.
bool syncPath(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Whether `name` is a working file of the library file `base` or one of its
// journals: "." base "." six characters ".work", then "", "-journal",
// "-wal" or "-shm".
bool workName(std::string_view name, std::string_view base, std::string_view& work) {
  const std::string head = "." + std::string(base) + ".";
  if (!name.starts_with(head)) return false;
  std::string_view rest = name.substr(head.size());
  if (rest.size() < 6 + 5) return false;
  for (char c : rest.substr(0, 6))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  rest.remove_prefix(6);
  if (!rest.starts_with(".work")) return false;
  rest.remove_prefix(5);
  if (!rest.empty() && rest != "-journal" && rest != "-wal" && rest != "-shm") return false;
  work = name.substr(0, name.size() - rest.size());
  return true;
}

}  // namespace

qzpliworklock& qzpliworklock::operator=(qzpliworklock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

qzpliworklock::~qzpliworklock() {
  if (fd_ >= 0) ::close(fd_);
}

void qzpliworksweep(Env& env, const std::string& library) {
  const std::string dir = directoryOf(library);
  const std::string base = fileOf(library);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return;
  std::vector<std::string> works, journals;
  while (const dirent* e = ::readdir(d.get())) {
    std::string_view name(e->d_name), work;
    if (!workName(name, base, work)) continue;
    (work.size() == name.size() ? works : journals).emplace_back(name);
  }
  common::ErrorFrame quiet(env.errors());
  std::vector<std::string> kept;  // working files another process holds
  for (const std::string& w : works) {
    const std::string path = dir + "/" + w;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    // A file still empty may be one just made, before its maker locked it.
    const bool stray = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stray) {
      common::removeFile(env, path);
    } else {
      kept.push_back(w);
    }
    ::close(fd);
  }
  // A journal goes with its working file; one whose working file is held stays.
  for (const std::string& j : journals) {
    std::string_view work;
    workName(j, base, work);
    if (std::find(kept.begin(), kept.end(), work) != kept.end()) continue;
    if (common::exists(dir + "/" + std::string(work))) continue;
    common::removeFile(env, dir + "/" + j);
  }
}

namespace {

// What tells one version of a file from the next: a save elsewhere renames
// a new file over it (another inode) or writes it (size, time).
std::array<long long, 4> fileStamp(const struct stat& st) {
  return {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

MsgCode qzpliworkfile(Env& env, qzpli& h) {
  if (!h.ownsSession || !h.isFile() || !(h.mode & kQzpliWrite) || (h.mode & kQzpliCreate) ||
      h.workFile)
    return 0;
  const std::string& lib = h.location->name;
  struct stat st {};
  if (::stat(lib.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (::access(lib.c_str(), W_OK) != 0) return 0;

  qzpliworksweep(env, lib);
  auto tmp = common::makeTempFile(env, directoryOf(lib), "." + fileOf(lib) + ".", "work");
  if (!tmp) return env.errors().last();
  std::string name = tmp->name;
  // Held before a byte is copied, so that no sweep takes the file for a stray.
  const int lockFd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd >= 0) ::flock(lockFd, LOCK_EX | LOCK_NB);
  qzpliworklock lock(lockFd);
  // Copy into the file made exclusively, through the handle it came with.
  std::ifstream in(lib, std::ios::binary);
  MsgCode rc = 0;
  if (!in) {
    rc = push(env, kQzpliFileOpen, {lib});
  } else {
    char buf[65536];
    while (!rc && in) {
      in.read(buf, sizeof buf);
      std::streamsize n = in.gcount();
      if (n > 0) rc = tmp->file->puts(env, std::string_view(buf, static_cast<std::size_t>(n)));
    }
    if (!rc && in.bad()) rc = push(env, kQzpliFileOpen, {lib});
  }
  if (!rc) rc = tmp->file->close(env);
  if (!rc && ::chmod(name.c_str(), st.st_mode & 07777) != 0)
    rc = push(env, kQzpliFileOpen, {name});
  if (rc) {
    common::ErrorFrame frame(env.errors());
    tmp->file.reset();
    common::removeFile(env, name);
    return rc;
  }
  h.workFile = std::move(name);
  h.workLock = std::move(lock);
  h.workFrom = fileStamp(st);
  return 0;
}

MsgCode qzpliworkcheck(Env& env, const qzpli& h) {
  if (!h.workFile || !h.workFrom) return 0;
  const std::string& lib = h.location->name;
  struct stat st {};
  // Gone or no file any more: the save's own move reports what is in the way.
  if (::stat(lib.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || fileStamp(st) == *h.workFrom) return 0;
  return push(env, kQzpliChangedElsewhere, {lib});
}

MsgCode qzpliworkdone(Env& env, qzpli& h, bool keep) {
  if (!h.workFile) return 0;
  const std::string& work = *h.workFile;
  const std::string& lib = h.location->name;
  if (!keep) {
    common::removeFile(env, work);
    h.workFile.reset();
    h.workLock = {};
    return 0;
  }
  if (!syncPath(work, false) || ::rename(work.c_str(), lib.c_str()) != 0)
    return push(env, kQzpliNotMoved, {work, lib});
  syncPath(directoryOf(lib), true);
  h.workFile.reset();
  h.workLock = {};
  return 0;
}

MsgCode qzplilock(Env& env, db::Session& connection, qzpli& h) {
  const db::LibraryTablesAccess access(connection);
  db::Statement st;
  db::Status rc = st.prepare(connection, "SELECT \"MODID\" FROM \"" + std::string(kQzplidbSchema) +
                                             "\".\"TOOL_MODULE\" WHERE \"MODID\" = :n "
                                             "FOR UPDATE NOWAIT");
  if (rc) rc = st.bind("n", db::Value{static_cast<std::int64_t>(h.row.modid)});
  if (rc) rc = st.execute();
  if (rc) rc = st.fetch();
  if (!rc) return push(env, kQzpliLock, {h.name(), rc.text});
  return 0;
}

MsgCode qzpli39incver(Env& env, qzpcx*, qzpli& h) {
  if (h.row.modVer == 0xFFFFFFFFu) return push(env, kQzpliVersionMax, {h.name()});
  ++h.row.modVer;
  return 0;
}

MsgCode qzpli40decver(Env& env, qzpcx*, qzpli& h) {
  if (h.row.modVer == 0) return push(env, kQzpliVersionZero);
  --h.row.modVer;
  return 0;
}

std::optional<std::string> qzplitmpnam(Env& env, qzpcx*, std::string_view extension) {
  std::string dir = core::getEnv("TMP").value_or("");
  auto tmp = common::makeTempFile(env, dir, "TMP", extension);
  if (!tmp) return std::nullopt;
  tmp->file->close(env);
  return tmp->name;
}

}  // namespace qz
