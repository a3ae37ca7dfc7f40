// Files opened by name: byte reads and writes, text lines of any length.
#include "common/file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/codes.h"
#include "common/env.h"

namespace common {

namespace {
// Wraps a C stream, opened by name or taken over from a descriptor, and turns failed calls into
// coded errors holding the name and the system's reason. The File owns the stream: close() ends it
// early and clears fp_, after which reads, writes, flush and a second close push codes::kClosed.
// Methods giving a MsgCode return the code they pushed, or 0 for success.
MsgCode pushErrno(Env& env, MsgCode code, std::string_view name, int err) {
  env.errors().push(code, {name, std::strerror(err)});
  return code;
}
}  // namespace

std::unique_ptr<File> File::open(Env& env, std::string_view name, Mode mode) {
  // Both tables are indexed by the numeric value of Mode, so their order must follow the enum.
  static constexpr const char* kModes[] = {"rb", "wb", "ab"};
  static constexpr MsgCode kCodes[] = {codes::kOpenRead, codes::kOpenWrite, codes::kOpenAppend};
  const auto m = static_cast<std::size_t>(mode);
  std::string path(name);
  if (path.find('\0') != std::string::npos) {  // would name a different file
    pushErrno(env, kCodes[m], name, EINVAL);
    return nullptr;
  }
  // On Linux fopen can open a directory for reading and fail only at the first read; this test
  // reports EISDIR at once.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    pushErrno(env, kCodes[m], name, EISDIR);
    return nullptr;
  }
  std::FILE* fp = std::fopen(path.c_str(), kModes[m]);
  if (fp == nullptr) {
    pushErrno(env, kCodes[m], name, errno);
    return nullptr;
  }
  return std::unique_ptr<File>(new File(fp, std::move(path)));
}

// On success the File closes the descriptor; on failure it stays open and still belongs to the
// caller. Despite the "w", fdopen does not truncate the file.
std::unique_ptr<File> File::adopt(Env& env, int fd, std::string_view name) {
  std::FILE* fp = ::fdopen(fd, "w+b");
  if (fp == nullptr) {
    pushErrno(env, codes::kOpenWrite, name, errno);
    return nullptr;
  }
  return std::unique_ptr<File>(new File(fp, std::string(name)));
}

// A failure to write out buffered data goes unreported here; a writer learns of it only through
// close().
File::~File() {
  if (fp_) std::fclose(fp_);
}

MsgCode File::closedError(Env& env) const {
  env.errors().push(codes::kClosed, {name_});
  return codes::kClosed;
}

int File::getc(Env& env) {
  if (!fp_) {
    closedError(env);
    return kError;
  }
  int c = std::getc(fp_);
  if (c != EOF) return c;
  if (std::ferror(fp_)) {
    pushErrno(env, codes::kRead, name_, errno);
    // Clearing the flag lets a later read try again, and keeps close() from reporting this error a
    // second time.
    std::clearerr(fp_);
    return kError;
  }
  return kEnd;
}

MsgCode File::putc(Env& env, char c) {
  if (!fp_) return closedError(env);
  if (std::fputc(static_cast<unsigned char>(c), fp_) == EOF)
    return pushErrno(env, codes::kWrite, name_, errno);
  return 0;
}

MsgCode File::puts(Env& env, std::string_view text) {
  if (!fp_) return closedError(env);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
    return pushErrno(env, codes::kWrite, name_, errno);
  return 0;
}

MsgCode File::flush(Env& env) {
  if (!fp_) return closedError(env);
  if (std::fflush(fp_) != 0) return pushErrno(env, codes::kClose, name_, errno);
  return 0;
}

MsgCode File::close(Env& env) {
  if (!fp_) return closedError(env);
  std::FILE* fp = fp_;
  // Cleared before fclose, because the stream is gone even when fclose fails and the destructor
  // must not close it again.
  fp_ = nullptr;
  const bool failed = std::ferror(fp) != 0;
  errno = 0;
  // A write that failed earlier leaves only the stream's error flag; if fclose then succeeds,
  // errno is still 0 and EIO stands in as the reason.
  if (std::fclose(fp) != 0 || failed)
    return pushErrno(env, codes::kClose, name_, errno != 0 ? errno : EIO);
  return 0;
}

File::LineStatus File::readLine(Env& env, std::string& line) {
  line.clear();
  if (!fp_) {
    closedError(env);
    return LineStatus::Error;
  }
  bool any = false;
  for (;;) {
    int c = getc_unlocked(fp_);
    if (c == '\n') return LineStatus::Line;
    if (c == EOF) {
      if (std::ferror(fp_)) {
        pushErrno(env, codes::kRead, name_, errno);
        std::clearerr(fp_);
        return LineStatus::Error;
      }
      // A last line without a newline still counts: "a\nb" gives "a", then "b", then End.
      return any ? LineStatus::Line : LineStatus::End;
    }
    any = true;
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace common
