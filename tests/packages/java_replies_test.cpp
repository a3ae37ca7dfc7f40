// Replies from the Java controller are decoded within the bytes received
// for each frame: a short reply after a longer one on the same connection
// is refused, never completed from the earlier reply's bytes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/local_socket.h"
#include "packages/qzpjm.h"
#include "packages/qzpjv.h"
#include "packages/qzpjvlink.h"
#include "packages/sqzjm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes framed(const Bytes& body) {
  Bytes out;
  out.reserve(4 + body.size());
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
  for (std::uint8_t b : body) out.push_back(b);
  return out;
}

// A stand-in controller on its own socket: it reads the connect request,
// then answers each request with the next of `replies` (whole frames).
class FakeController {
 public:
  FakeController(const std::string& path, std::vector<Bytes> replies) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    thread_ = std::thread([this, replies = std::move(replies)] {
      os::LocalSocket s(::accept(fd_, nullptr, nullptr));
      if (!request(s)) return;  // the connect request
      for (const Bytes& r : replies)
        if (!request(s) || !s.sendAll(r)) return;
      request(s);  // until the link closes
    });
  }
  ~FakeController() {
    thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }

 private:
  static bool request(os::LocalSocket& s) {
    std::uint8_t len[4];
    if (!s.receiveAll(len)) return false;
    Bytes body(len[0] | (len[1] << 8) | (len[2] << 16) | (std::uint32_t(len[3]) << 24));
    return s.receiveAll(body);
  }
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
};

TEST(JavaReplies, AShortReplyIsNotCompletedFromAnEarlierOne) {
  std::string error;
  const std::string dir = os::privateSocketDir(error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::string name = "gtest-replies-" + std::to_string(getpid());
  const Bytes full{2, 0, 0, 0, 0, 6, 0, 0, 0, 42, 0, 0, 0};  // the int 42
  const Bytes cut{2, 0, 0, 0, 0, 6, 0, 0, 0};                // an int without its bytes
  FakeController controller(dir + "/" + name, {framed(full), framed(cut), framed(full)});
  qz::qzpjv jv;
  {
    std::unique_ptr<qz::qzpjvlink> link = qz::sqzjmconnect(jv, name, error);
    ASSERT_TRUE(link) << error;
    link->enter();
    EXPECT_EQ(link->arrayLength(1), 42);
    try {
      link->arrayLength(1);
      ADD_FAILURE() << "a cut reply was decoded";
    } catch (const qz::qzpjvfail& f) {
      EXPECT_EQ(f.code, 9) << f.message;
    }
    // The connection is still in step: the next reply is read whole.
    EXPECT_EQ(link->arrayLength(1), 42);
    link->leave();
  }
}

}  // namespace
