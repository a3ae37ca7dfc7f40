// Operations on files by name: existence, copy, rename, delete, and safe temporary files.
#include "common/filenames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/codes.h"
#include "common/env.h"
#include "core/environment.h"

namespace common {

namespace {
// Tests, copies, renames and deletes files by name and creates temporary ones through POSIX calls.
// Names holding a NUL are refused before the system sees them, and failed operations, unlike the
// two tests, push a coded error. copyFile fills a temporary file beside the target and renames it
// into place last, so a failed copy leaves an existing target as it was. makeTempFile passes its
// descriptor to File::adopt, which takes ownership on success.
MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args) {
  env.errors().push(code, args);
  return code;
}

// A name with a NUL byte would reach the system as a shorter, different name.
bool hasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can always be followed
// by a slash and a name.
std::string directoryOf(std::string_view name) {
  auto slash = name.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(name.substr(0, slash));
}

// Closes a descriptor on scope exit.
struct Fd {
  // A negative value means there is nothing to close; setting -1 takes the descriptor away from
  // the guard.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// One write may take fewer bytes than asked, so the loop continues from where it stopped. On
// false, errno holds the reason for the caller.
bool writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
}  // namespace

bool exists(std::string_view name) {
  struct stat st {};
  return !name.empty() && !hasNul(name) && ::stat(std::string(name).c_str(), &st) == 0;
}

// Everything except a directory counts, devices and pipes included; stat follows symbolic links,
// so a link is judged by its target.
bool isFile(std::string_view name) {
  struct stat st {};
  return !name.empty() && !hasNul(name) && ::stat(std::string(name).c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

MsgCode copyFile(Env& env, std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to)) return push(env, codes::kCopy, {from, to, std::strerror(EINVAL)});
  const std::string src(from), dst(to);
  Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // When fstat fails, st is still zeroed and does not look like a directory, so the reason comes
    // from errno.
    int err = in.fd < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : errno);
    if (err == ENOENT) return push(env, codes::kNoFile, {from});
    return push(env, codes::kCopy, {from, to, std::strerror(err)});
  }
  // The temporary file must share the target's directory, because rename cannot cross file
  // systems. For "/a/b" the template is "/a/.cmnsvXXXXXX".
  std::string tmp = directoryOf(dst) + "/.cmnsvXXXXXX";
  Fd out{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (out.fd < 0) return push(env, codes::kCopy, {from, to, std::strerror(errno)});
  // The error number is passed by value, so unlink cannot overwrite the reason before it is
  // reported.
  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    return push(env, codes::kCopy, {from, to, std::strerror(err)});
  };
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(in.fd, buf, sizeof buf);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (!writeAll(out.fd, buf, static_cast<std::size_t>(r))) return fail(errno);
  }
  // mkostemp creates the file for its owner alone; this gives the copy the source's permission
  // bits.
  if (::fchmod(out.fd, st.st_mode & 07777) != 0) return fail(errno);
  int fd = out.fd;
  // The guard lets go before the explicit close, whose result matters because some write errors
  // surface only there; otherwise the descriptor would be closed twice.
  out.fd = -1;
  if (::close(fd) != 0) return fail(errno);
  if (::rename(tmp.c_str(), dst.c_str()) != 0) return fail(errno);
  return 0;
}

MsgCode renameFile(Env& env, std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to))
    return push(env, codes::kRename, {from, to, std::strerror(EINVAL)});
  if (::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) {
    // ENOENT can also mean that the target's directory is missing, so the source is checked before
    // it is blamed.
    if (errno == ENOENT && !exists(from)) return push(env, codes::kNoFile, {from});
    return push(env, codes::kRename, {from, to, std::strerror(errno)});
  }
  return 0;
}

MsgCode removeFile(Env& env, std::string_view name) {
  if (hasNul(name)) return push(env, codes::kDelete, {name, std::strerror(EINVAL)});
  if (::unlink(std::string(name).c_str()) != 0) {
    if (errno == ENOENT) return push(env, codes::kNoFile, {name});
    return push(env, codes::kDelete, {name, std::strerror(errno)});
  }
  return 0;
}

std::optional<TempFile> makeTempFile(Env& env, std::string_view dir, std::string_view prefix,
                                     std::string_view extension) {
  if (hasNul(dir) || hasNul(prefix) || hasNul(extension)) {
    push(env, codes::kTempFile, {dir, std::strerror(EINVAL)});
    return std::nullopt;
  }
  std::string d(dir);
  // An empty directory falls back to TMPDIR, then to /tmp.
  if (d.empty()) d = core::getEnv("TMPDIR").value_or("");
  if (d.empty()) d = "/tmp";
  if (d.back() != '/') d += '/';
  std::string name = d + std::string(prefix) + "XXXXXX";
  int suffix = 0;
  if (!extension.empty()) {
    (name += '.') += extension;
    // mkostemps needs the length of what follows the X's, dot included: extension "txt" gives 4.
    suffix = static_cast<int>(extension.size()) + 1;
  }
  int fd = ::mkostemps(name.data(), suffix, O_CLOEXEC);
  if (fd < 0) {
    push(env, codes::kTempFile, {d, std::strerror(errno)});
    return std::nullopt;
  }
  auto file = File::adopt(env, fd, name);
  // A failed adopt leaves the descriptor open and the file on disk, so both are cleaned up here.
  if (!file) {
    ::close(fd);
    ::unlink(name.c_str());
    return std::nullopt;
  }
  return TempFile{std::move(name), std::move(file)};
}

}  // namespace common
