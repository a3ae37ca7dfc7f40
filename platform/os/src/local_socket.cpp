// Stream Unix-domain sockets in a private directory of the user.
#include "os/local_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {

// Finds or makes the user's own socket directory, checks socket names, and moves whole byte
// buffers over a stream connection. A LocalSocket owns its descriptor, with -1 for closed;
// connect, move assignment and the destructor all go through close, so an old descriptor is
// released before another takes its place. peer, sendAll and receiveAll work on the descriptor
// that connect or the constructor left and answer false on failure.
std::string privateSocketDir(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && runtime[0] == '/' ? std::string(runtime) + "/halvec"
                                                 : "/tmp/halvec-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + dir + ": " + std::strerror(errno);
    return {};
  }
  struct stat st {};
  // lstat does not follow a link, so a link fails S_ISDIR even when it leads to a directory. The
  // mask 077 takes the group and other bits: 0700 passes, 0750 leaves 050 and is refused.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    error = dir + " is not a private directory of this user";
    return {};
  }
  return dir;
}

bool validSocketName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

LocalSocket::~LocalSocket() { close(); }

LocalSocket& LocalSocket::operator=(LocalSocket&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void LocalSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LocalSocket::connect(const std::string& path, std::string& error, int& err) {
  close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equality is refused too, because the copy below needs one more byte for the closing zero.
  if (path.size() >= sizeof addr.sun_path) {
    error = "the socket path is too long";
    err = ENAMETOOLONG;
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // errno is saved first, since strerror and close may change it.
    err = errno;
    error = path + ": " + std::strerror(err);
    close();
    return false;
  }
  return true;
}

bool LocalSocket::peer(uid_t& uid, pid_t& pid) const {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  uid = cred.uid;
  pid = cred.pid;
  return true;
}

bool LocalSocket::sendAll(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may take part of the buffer, so the loop goes on from what was sent.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool LocalSocket::receiveAll(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::recv(fd_, bytes.data() + done, bytes.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer has closed; bytes received before that stay in the buffer.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace os
