// The frames of the Java controller, byte for byte (little-endian):
//   u32 L (bytes that follow) | u32 request type or reply status | u8 header | payload
// Text field: u16 n, then n UTF-8 bytes and one zero byte when n > 0.
// Values by type code (object 0 and ids 13 as u32 references). A tagged
// value is its u32 type code and the value. An argument list is a u16
// count equal to the list's capacity and each slot untagged (unfilled
// slots as reference 0).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packages/qzpjv.h"
#include "packages/qzpjvsig.h"

namespace qz {

// Requests and reply statuses.
enum : std::uint32_t {
  kJmCall = 1,
  kJmNewObject = 4,
  kJmFindClass = 5,
  kJmFieldId = 6,
  kJmGetField = 7,
  kJmSetField = 8,
  kJmNewGlobalRef = 9,
  kJmDeleteGlobalRef = 10,
  kJmArrayLength = 11,
  kJmNewArray = 12,
  kJmGetElement = 13,
  kJmSetElement = 14,
  kJmConnect = 22,
};
enum : std::uint32_t { kJmValue = 2, kJmThrown = 3, kJmError = 23 };
// Header bits of a request.
enum : std::uint8_t { kJmNewFrame = 1, kJmStatic = 2 };
// No frame is larger, in either direction.
inline constexpr std::uint32_t kJmMaxFrame = 16u * 1024 * 1024;

// A request being built; the buffer is kept and reused.
class qzpjmwriter {
 public:
  void init(std::uint32_t type, std::uint8_t header);
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  // Null and empty texts are the empty field; a text over 65535 bytes
  // cannot be sent (qzpjm 2, thrown as a bridge error).
  void text(std::string_view s);
  void nullableText(const std::optional<std::string>& s) { text(s ? std::string_view(*s) : std::string_view()); }
  // A value by its type code (0..10, 13), with the code first when tagged.
  void value(const qzpjvvalue& v, bool tagged);
  void arglist(const qzpjvarglist* list);
  // The same for a method of these parameters (the list was checked
  // against them): an unfilled slot goes as a zero or null of its
  // parameter's type, as the controller reads it by that type.
  void arglist(const qzpjvarglist* list, std::span<const qzpjvsigtype> params);
  // The frame with L filled in.
  std::span<const std::uint8_t> finish();

 private:
  void bytes(const void* p, std::size_t n);
  std::vector<std::uint8_t> buf_;
};

// A reply as read from the frame (the bytes after L).
struct qzpjmreply {
  std::uint32_t status = 0;
  std::uint8_t header = 0;
  qzpjvvalue value;              // status 2
  std::uint32_t exception = 0;   // status 3
  std::uint32_t code = 0;        // status 23
  std::optional<std::string> text;
};

// Reads a reply; throws qzpjvfail 9 when it runs past the frame, holds a
// type code that has no encoding, or leaves bytes over. Never reads
// outside `frame`.
qzpjmreply qzpjmgetreply(std::span<const std::uint8_t> frame);

// The value of a reply to a request expecting `type` (10: none): an
// exception becomes pending (code 1), an instance error is qzpjv 6 with
// its position, anything else that does not fit is qzpjv 9.
qzpjvvalue qzpjmresult(qzpjv& jv, const qzpjmreply& reply, std::uint8_t type);

}  // namespace qz
