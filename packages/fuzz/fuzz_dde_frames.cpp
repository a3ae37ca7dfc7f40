// Any bytes as what the peer of a DDE conversation sends, either way: the
// receiver reads frames from a socket until the bytes end or stop making
// frames, never reading past a frame's length and never allocating more
// than the largest frame; every frame it accepts encodes back to the same
// bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "packages/qzdddconv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The body alone.
  if (auto f = qz::ddeDecode(std::span(data, size))) {
    const std::string again = qz::ddeEncode(*f);
    if (again.size() != size + 4 || std::memcmp(again.data() + 4, data, size) != 0) std::abort();
  }
  // The whole stream through a socket.
  if (size > (1u << 16)) return 0;  // the socket buffer holds it all
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  if (size > 0 && write(sv[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  close(sv[1]);
  qz::DdeFrame frame;
  std::size_t consumed = 0;
  while (qz::ddeReceive(sv[0], 0, qz::kDmlExecAckTimeout, frame) == 0) {
    const std::string bytes = qz::ddeEncode(frame);
    if (consumed + bytes.size() > size || std::memcmp(bytes.data(), data + consumed, bytes.size()) != 0) std::abort();
    consumed += bytes.size();
  }
  close(sv[0]);
  return 0;
}
