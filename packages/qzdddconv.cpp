// The DDE stand-in's conversation service.
#include "packages/qzdddconv.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace qz {

namespace {

// Carries framed messages between clients and servers over Unix-domain sockets. Both sides share
// ddeSend and ddeReceive, which turn a DdeFrame into length-prefixed bytes and back, and both find
// a service through the same socket path in the private directory. A client's ddeConnect performs
// the CONNECT and ACK handshake before it hands out the socket; after that each request frame gets
// one answer frame, in order. On the server, listen must succeed before serve, which handles the
// connections in one poll loop on the calling thread until stop writes to the wake pipe.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// Lowest byte first, whatever the machine's own order: 5 becomes 05 00 00 00.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads of a frame's body, bounded by its length.
struct Reader {
  std::span<const std::uint8_t> b;
  std::size_t at = 0;
  // Once false it stays false, so ddeDecode can read all fields in a row and check a single time
  // at the end.
  bool ok = true;
  std::uint32_t u(int bytes) {
    // at never passes the size, so the subtraction cannot wrap; comparing at + bytes with the size
    // could overflow in the string read below, where the length comes from the peer.
    if (b.size() - at < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
    at += static_cast<std::size_t>(bytes);
    return v;
  }
  std::string bytes(std::size_t n) {
    if (!ok || b.size() - at < n) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    at += n;
    return s;
  }
};

}  // namespace

std::string ddeEncode(const DdeFrame& f) {
  std::string body;
  body += static_cast<char>(f.type);
  switch (f.type) {
    case DdeFrameType::Connect:
      put16(body, static_cast<std::uint16_t>(f.text.size()));
      body += f.text;
      break;
    case DdeFrameType::Execute:
    case DdeFrameType::Data:
      put32(body, static_cast<std::uint32_t>(f.data.size()));
      body += f.data;
      break;
    case DdeFrameType::Poke:
    case DdeFrameType::Request:
      put16(body, static_cast<std::uint16_t>(f.text.size()));
      body += f.text;
      put32(body, f.format);
      if (f.type == DdeFrameType::Poke) {
        put32(body, static_cast<std::uint32_t>(f.data.size()));
        body += f.data;
      }
      break;
    case DdeFrameType::Nack: put16(body, f.code); break;
    case DdeFrameType::Ack: break;
  }
  // The length counts the body without its own 4 bytes. CONNECT with topic "AB" has the body 01 02
  // 00 41 42, so the frame is 05 00 00 00 and those 5 bytes, 9 in all.
  std::string out;
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

std::optional<DdeFrame> ddeDecode(std::span<const std::uint8_t> body) {
  Reader r{body};
  DdeFrame f;
  // An empty body reads as type 0, which no case matches, so it is refused by the default branch.
  f.type = static_cast<DdeFrameType>(r.u(1));
  switch (f.type) {
    case DdeFrameType::Connect: f.text = r.bytes(r.u(2)); break;
    case DdeFrameType::Execute:
    case DdeFrameType::Data: f.data = r.bytes(r.u(4)); break;
    case DdeFrameType::Poke:
    case DdeFrameType::Request:
      f.text = r.bytes(r.u(2));
      f.format = r.u(4);
      if (f.type == DdeFrameType::Poke) f.data = r.bytes(r.u(4));
      break;
    case DdeFrameType::Nack: f.code = static_cast<std::uint16_t>(r.u(2)); break;
    case DdeFrameType::Ack: break;
    default: return std::nullopt;
  }
  // Leftover bytes are refused as well as missing ones, so a length field that disagrees with the
  // frame's size does not pass.
  if (!r.ok || r.at != body.size()) return std::nullopt;
  return f;
}

std::string ddeDirectory(std::string& error) {
  const char* env = std::getenv("HALVEC_DDE_DIR");
  // A variable that is set but empty counts as unset.
  const std::string dir = env && *env ? env : "/tmp/halvec-dde-" + std::to_string(getuid());
  // EEXIST only says that something has this name, so the checks below apply to it as much as to a
  // new directory.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = dir + ": " + std::strerror(errno);
    return {};
  }
  struct stat st{};
  // lstat does not follow a symbolic link, so a link fails the directory test even when it points
  // to a suitable directory. The mode must match exactly: 0755 is refused, and so is 0500.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0777) != 0700) {
    error = dir + " is not a private directory of this user (mode 0700)";
    return {};
  }
  return dir;
}

// The name becomes part of a file name in socketPath. With no slash in the permitted set, it
// cannot lead out of the directory.
bool ddeValidService(std::string_view s) {
  if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

bool ddeSend(int fd, const DdeFrame& frame) {
  const std::string bytes = ddeEncode(frame);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer show
    // up as an error here, where SIGPIPE would by default end the process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly n bytes before `deadline` (none: no limit): 0, the timeout
// code, or kDmlServerDied.
std::uint16_t readFull(int fd, std::uint8_t* out, std::size_t n, std::optional<Clock::time_point> deadline,
                       std::uint16_t timeoutCode) {
  std::size_t done = 0;
  while (done < n) {
    // poll takes -1 as no limit. With a deadline the wait is worked out again on each pass, so
    // interruptions and partial reads do not extend it.
    int wait = -1;
    if (deadline) {
      // Past the deadline, bytes already there are still taken.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return timeoutCode;
    if (r < 0) return kDmlServerDied;
    const ssize_t got = ::recv(fd, out + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    // At least one byte is still wanted inside the loop, so a result of 0 means that the peer has
    // closed.
    if (got <= 0) return kDmlServerDied;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

// After a non-zero result the stream may stand in the middle of a frame, so the next read would
// take payload for a length. The callers here close the socket in that case.
std::uint16_t ddeReceive(int fd, int timeoutMs, std::uint16_t timeoutCode, DdeFrame& frame) {
  std::optional<Clock::time_point> deadline;
  // One deadline covers the length and the body together: if the length takes 400 of 1000 ms, the
  // body has 600 left.
  if (timeoutMs >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::uint8_t len[4];
  if (std::uint16_t rc = readFull(fd, len, 4, deadline, timeoutCode)) return rc;
  // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
  // by 24 does not fit a signed int.
  const std::uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<std::uint32_t>(len[3]) << 24);
  // Checked before the allocation, so a peer's length cannot ask for more than kDdeMaxFrame bytes.
  // Zero would leave no room for the type byte.
  if (n == 0 || n > kDdeMaxFrame) return kDmlServerDied;
  std::vector<std::uint8_t> body(n);
  if (std::uint16_t rc = readFull(fd, body.data(), n, deadline, timeoutCode)) return rc;
  auto f = ddeDecode(body);
  if (!f) return kDmlServerDied;
  frame = std::move(*f);
  return 0;
}

namespace {

bool socketPath(std::string_view service, std::string& path, std::string& error) {
  if (!ddeValidService(service)) {
    error = "invalid service name";
    return false;
  }
  const std::string dir = ddeDirectory(error);
  if (dir.empty()) return false;
  path = dir + "/" + std::string(service) + ".sock";
  // An equal size is refused too, since the terminating NUL must fit. address copies size + 1
  // bytes and relies on this check.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    error = "the socket path is too long";
    return false;
  }
  return true;
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

}  // namespace

int ddeConnect(std::string_view service, std::string_view topic, int timeoutMs, std::uint16_t& code) {
  std::string path, error;
  // Set in advance so that each failing return carries a non-zero code; only a failed socket call
  // replaces it.
  code = kDmlNoConvEstablished;
  if (!socketPath(service, path, error)) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const sockaddr_un a = address(path);
  // Each attempt uses a fresh socket. Only a missing socket file or a refused connection is tried
  // again, every 20 ms; once connected, a wrong user, a NACK or a missing answer ends the call at
  // once.
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      code = kDmlSysError;
      return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      // The peer must run as this user.
      ucred cred{};
      socklen_t len = sizeof cred;
      DdeFrame hello{DdeFrameType::Connect, std::string(topic)};
      DdeFrame reply;
      // The answer has its own timeoutMs counted from here, so with 1000 ms a late connect and a
      // slow answer together can take about 2000 ms.
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid() && ddeSend(fd, hello) &&
          ddeReceive(fd, timeoutMs, kDmlNoConvEstablished, reply) == 0 && reply.type == DdeFrameType::Ack) {
        code = 0;
        return fd;
      }
      ::close(fd);
      return -1;
    }
    ::close(fd);
    // A server just started may not listen yet.
    if ((errno != ENOENT && errno != ECONNREFUSED) || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

DdeServer::DdeServer(std::string service, std::vector<std::string> topics, DdeHandlers handlers)
    : service_(std::move(service)), topics_(std::move(topics)), handlers_(std::move(handlers)) {}

DdeServer::~DdeServer() {
  // Without a listener no path was bound, so there is no socket file to remove.
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.c_str());
  }
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

bool DdeServer::listen(std::string& error) {
  if (!socketPath(service_, path_, error)) return false;
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un a = address(path_);
  ::unlink(path_.c_str());  // a socket left by a server that died
  // bind creates the socket file and fails if the path already exists, so the unlink has to come
  // first.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void DdeServer::stop() {
  const char c = 0;
  // The byte is never read, so the pipe stays readable: a stop() that comes before serve() still
  // ends it on its first poll. Before listen() there is no pipe and the call does nothing.
  if (wake_[1] >= 0) [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

void DdeServer::serve() {
  std::map<int, std::string> topics;  // connection -> topic ("" before CONNECT)
  for (;;) {
    // Built anew each round because connections come and go. Slots 0 and 1 are fixed, so
    // connections start at index 2 in the loop below.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [fd, topic] : topics) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      // Accepted before the loop closes anything, so the new descriptor cannot share a number with
      // an entry of fds. The newcomer is first polled in the next round.
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      ucred cred{};
      socklen_t len = sizeof cred;
      if (c >= 0 && getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) {
        topics[c] = "";
      } else if (c >= 0) {
        ::close(c);
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      // Hang-ups and errors count too: the read then fails and the connection is dropped.
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      DdeFrame in, out{DdeFrameType::Ack};
      // The other connections wait meanwhile, so a client that sends only part of a frame can hold
      // them up for as long as 1000 ms.
      bool keep = ddeReceive(fd, 1000, kDmlServerDied, in) == 0;
      std::string& topic = topics[fd];
      if (keep && in.type == DdeFrameType::Connect) {
        // A second CONNECT on a connection that has a topic is refused, and the first topic stays
        // in force. The NACK alone does not close the connection.
        const bool known = topic.empty() && std::find(topics_.begin(), topics_.end(), in.text) != topics_.end();
        if (known) topic = in.text;
        else out = {DdeFrameType::Nack, {}, 0, {}, kDmlNoConvEstablished};
      } else if (keep && !topic.empty()) {
        // Stands when no handler is set for the transaction, or when the client sends a type meant
        // for servers.
        std::uint16_t code = kDmlNotProcessed;
        if (in.type == DdeFrameType::Execute && handlers_.execute) {
          code = handlers_.execute(topic, in.data);
        } else if (in.type == DdeFrameType::Poke && handlers_.poke) {
          code = handlers_.poke(topic, in.text, in.format, in.data);
        } else if (in.type == DdeFrameType::Request && handlers_.request) {
          code = handlers_.request(topic, in.text, in.format, out.data);
          if (code == 0) out.type = DdeFrameType::Data;
        }
        // Replaces the whole answer, so data a request handler wrote before it failed is not sent.
        // With code 0, execute and poke are answered by the ACK set at the start.
        if (code != 0) out = {DdeFrameType::Nack, {}, 0, {}, code};
      } else {
        keep = false;  // a transaction before CONNECT, or no frame
      }
      if (!keep || !ddeSend(fd, out)) {
        ::close(fd);
        // Ends the life of the topic reference too. The loop is unaffected, since it walks the fds
        // snapshot and not the map.
        topics.erase(fd);
      }
    }
  }
  for (const auto& [fd, topic] : topics) ::close(fd);
}

}  // namespace qz
