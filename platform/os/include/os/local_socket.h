// Stream Unix-domain sockets in a private directory of the user: the
// directory is made 0700 and refused when another user owns it, it is a
// link, or others may enter it; socket names come from a fixed character
// set and always fit sun_path. Peers are checked with SO_PEERCRED.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace os {

// The private directory ($XDG_RUNTIME_DIR/halvec, else /tmp/halvec-UID),
// made when missing; empty with `error` set when it is not safe to use.
std::string privateSocketDir(std::string& error);
// 1..64 characters of A-Z a-z 0-9 . _ -, not starting with '.'.
bool validSocketName(std::string_view name);

// A connected stream socket; closed with the object.
class LocalSocket {
 public:
  LocalSocket() = default;
  explicit LocalSocket(int fd) : fd_(fd) {}
  ~LocalSocket();
  LocalSocket(LocalSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  LocalSocket& operator=(LocalSocket&& o) noexcept;
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;

  // Connects to `path`; false with `error` set (errno kept in `err`).
  bool connect(const std::string& path, std::string& error, int& err);
  bool open() const { return fd_ >= 0; }
  // The peer's user and process ids.
  bool peer(uid_t& uid, pid_t& pid) const;
  // Whole buffers or a failure; never raises SIGPIPE.
  bool sendAll(std::span<const std::uint8_t> bytes);
  // False at the end of the stream or on failure.
  bool receiveAll(std::span<std::uint8_t> bytes);
  void close();

 private:
  int fd_ = -1;
};

}  // namespace os
