// The DDE stand-in's conversation service: servers and clients on
// Unix-domain stream sockets in a private directory (mode 0700, owned by
// the user), one socket per service, named SERVICE.sock. Each message is a
// frame: a 32-bit little-endian length L, then L bytes (a type byte and its
// payload). Texts are a 16-bit length and their bytes, data a 32-bit
// length and its bytes.
//   client -> server: CONNECT(topic), EXECUTE(command), POKE(item, format,
//                     data), REQUEST(item, format)
//   server -> client: ACK, NACK(code), DATA(data)
// A server refuses with a DMLERR code (NOTPROCESSED for a refused
// transaction, NO_CONV_ESTABLISHED for an unknown topic).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// DMLERR codes the stand-in answers.
enum : std::uint16_t {
  kDmlBusy = 0x4001,
  kDmlDataAckTimeout = 0x4002,
  kDmlExecAckTimeout = 0x4005,
  kDmlInvalidParameter = 0x4006,
  kDmlMemoryError = 0x4008,
  kDmlNotProcessed = 0x4009,
  kDmlNoConvEstablished = 0x400A,
  kDmlPokeAckTimeout = 0x400B,
  kDmlPostMsgFailed = 0x400C,
  kDmlServerDied = 0x400E,
  kDmlSysError = 0x400F,
};

enum class DdeFrameType : std::uint8_t {
  Connect = 1, Execute = 2, Poke = 3, Request = 4,
  Ack = 0x80, Nack = 0x81, Data = 0x82,
};

// Frames above this size are refused by both sides.
inline constexpr std::size_t kDdeMaxFrame = 1u << 20;

struct DdeFrame {
  DdeFrame() = default;
  DdeFrame(DdeFrameType t, std::string text_ = {}, std::uint32_t format_ = 0, std::string data_ = {},
           std::uint16_t code_ = 0)
      : type(t), text(std::move(text_)), format(format_), data(std::move(data_)), code(code_) {}
  DdeFrameType type = DdeFrameType::Ack;
  std::string text;        // topic, item
  std::uint32_t format = 0;
  std::string data;        // command, poked or requested data
  std::uint16_t code = 0;  // NACK's DMLERR code
};

// The bytes of a frame, its length first.
std::string ddeEncode(const DdeFrame& frame);
// Decodes a frame's body (the L bytes after the length): nullopt when the
// bytes do not make exactly one frame of a known type.
std::optional<DdeFrame> ddeDecode(std::span<const std::uint8_t> body);

// The private directory (HALVEC_DDE_DIR, else /tmp/halvec-dde-UID), made
// when missing; empty with `error` set when it is not a directory of this
// user with mode 0700.
std::string ddeDirectory(std::string& error);
// Service names: 1 to 64 letters, digits and "._-" (never "." or "..").
bool ddeValidService(std::string_view service);

// Sends a frame; false when the peer is gone.
bool ddeSend(int fd, const DdeFrame& frame);
// Reads one frame within `timeoutMs` (negative: no limit). Answers 0 and
// the frame, a timeout code, or kDmlServerDied when the peer closed or sent
// bytes that are no frame.
std::uint16_t ddeReceive(int fd, int timeoutMs, std::uint16_t timeoutCode, DdeFrame& frame);

// A server: answers the transactions of any number of clients, one
// connection at a time per thread of its own. The handlers answer 0 or a
// DMLERR code; REQUEST fills `data`.
struct DdeHandlers {
  std::function<std::uint16_t(std::string_view topic, std::string_view command)> execute;
  std::function<std::uint16_t(std::string_view topic, std::string_view item, std::uint32_t format,
                              std::string_view data)> poke;
  std::function<std::uint16_t(std::string_view topic, std::string_view item, std::uint32_t format,
                              std::string& data)> request;
};

class DdeServer {
 public:
  DdeServer(std::string service, std::vector<std::string> topics, DdeHandlers handlers);
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;
  // Binds the service's socket; false with `error` set.
  bool listen(std::string& error);
  // Serves until stop() (from a handler or another thread).
  void serve();
  void stop();

 private:
  void conversation(int fd);
  std::string service_;
  std::vector<std::string> topics_;
  DdeHandlers handlers_;
  std::string path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
};

// A client's connection to a service and topic: the socket, or -1 with the
// DMLERR code in `code`. Retries a missing service within `timeoutMs`.
int ddeConnect(std::string_view service, std::string_view topic, int timeoutMs, std::uint16_t& code);

}  // namespace qz
