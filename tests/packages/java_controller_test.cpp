// The Java controller process fed good, truncated, oversized and malformed
// frames: a frame it cannot trust ends that connection only; a frame whose
// fields do not fit is answered with an error reply.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "java/vm.h"
#include "os/local_socket.h"
#include "os/spawn.h"
#include "packages/qzpjm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class JavaController : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    dir_ = os::privateSocketDir(error);
    ASSERT_FALSE(dir_.empty()) << error;
    path_ = dir_ + "/gtest-" + std::to_string(getpid());
    const std::string java = java::jdkHome() + "/bin/java";
    pid_ = os::spawnProgram(java,
                            {java, "-Xrs", "-cp", java::jarPath(), "halvec.jvm.Controller", "-dir", dir_, "-start",
                             "jvmcontroller=gtest-" + std::to_string(getpid())},
                            error);
    ASSERT_GT(pid_, 0) << error;
    os::LocalSocket s;
    int err = 0;
    for (int i = 0; i < 1000 && !s.connect(path_, error, err); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(s.open()) << error;
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      os::reapChild(pid_, 2000);
    }
  }

  static os::LocalSocket connect() {
    os::LocalSocket s;
    std::string error;
    int err = 0;
    EXPECT_TRUE(s.connect(path_, error, err)) << error;
    return s;
  }
  // One reply frame (without L), or nothing when the controller closed.
  static std::optional<Bytes> reply(os::LocalSocket& s) {
    std::uint8_t len[4];
    if (!s.receiveAll(len)) return std::nullopt;
    Bytes body(len[0] | (len[1] << 8) | (len[2] << 16) | (std::uint32_t(len[3]) << 24));
    if (!s.receiveAll(body)) return std::nullopt;
    return body;
  }
  static Bytes findClass(std::string_view name) {
    qz::qzpjmwriter w;
    w.init(qz::kJmFindClass, qz::kJmNewFrame);
    w.text(name);
    const auto f = w.finish();
    return Bytes(f.begin(), f.end());
  }

  static inline std::string dir_, path_;
  static inline pid_t pid_ = -1;
};

TEST_F(JavaController, AnswersAWellFormedRequest) {
  os::LocalSocket s = connect();
  ASSERT_TRUE(s.sendAll(findClass("java/lang/String")));
  const auto r = reply(s);
  ASSERT_TRUE(r);
  const qz::qzpjmreply parsed = qz::qzpjmgetreply(*r);
  EXPECT_EQ(parsed.status, qz::kJmValue);
  EXPECT_EQ(parsed.value.type, qz::kJId);
  EXPECT_NE(parsed.value.ref, 0u);
}

TEST_F(JavaController, FramesItCannotTrustEndTheConnectionOnly) {
  const std::vector<Bytes> untrusted{
      {3, 0, 0, 0, 5, 0, 0},            // L shorter than type and header
      {1, 0, 0, 1, 5, 0, 0, 0, 0},      // L = 16 MiB + 1
      {20, 0, 0, 0, 5, 0, 0, 0, 1},     // cut short, then the stream ends
  };
  for (const Bytes& frame : untrusted) {
    os::LocalSocket s = connect();
    ASSERT_TRUE(s.sendAll(frame));
    if (frame[0] == 20) {
      // End our side of the stream so the controller sees the cut.
      os::LocalSocket closing = std::move(s);
      closing.close();
      continue;
    }
    EXPECT_FALSE(reply(s)) << "frame starting " << int(frame[0]);
  }
  // Other connections are still served.
  os::LocalSocket s = connect();
  ASSERT_TRUE(s.sendAll(findClass("java/lang/Object")));
  const auto r = reply(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(qz::qzpjmgetreply(*r).status, qz::kJmValue);
}

TEST_F(JavaController, FieldsThatDoNotFitGetAnErrorReply) {
  const std::vector<Bytes> malformed{
      {10, 0, 0, 0, 5, 0, 0, 0, 0, 9, 0, 'a', 'b', 'c'},       // text longer than the frame
      {11, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7},          // bytes after the fields
      {11, 0, 0, 0, 5, 0, 0, 0, 0, 3, 0, 'a', 'b', 'c', 1},    // text not terminated
      {5, 0, 0, 0, 99, 0, 0, 0, 0},                            // no such request
      {9, 0, 0, 0, 11, 0, 0, 0, 0, 0x77, 0x77, 0, 0},          // no such reference
  };
  os::LocalSocket s = connect();
  for (const Bytes& frame : malformed) {
    ASSERT_TRUE(s.sendAll(frame));
    const auto r = reply(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(qz::qzpjmgetreply(*r).status, qz::kJmError) << "request " << int(frame[4]);
  }
}

}  // namespace
