// The private clipboard format of outline objects: one MIME type whose bytes
// are a 32-bit kind, a 32-bit count n and n records of {32-bit length L,
// L bytes}, little-endian. Clipboard bytes come from any program, so the
// reader checks every length against the bytes really there and caps sizes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/codes.h"

namespace toolkit::clip {

inline constexpr std::string_view kMimeType = "application/x-halvec-object";
inline constexpr std::uint32_t kMaxRecords = 1u << 16;
inline constexpr std::uint32_t kMaxBytes = 64u << 20;  // the whole item

enum class ReadError {
  None,
  NoItem,          // nothing of our format on the clipboard
  Short,           // fewer bytes than the kind and count need
  WrongKind,       // another kind of object
  TooMany,         // count above kMaxRecords
  TooLarge,        // item above kMaxBytes
  RecordOverruns,  // a record's length runs past the item's end
  TrailingBytes,   // bytes after the last record
};

// The bytes of an item; empty when it would exceed the caps.
std::string encode(std::uint32_t kind, const std::vector<std::string>& records);
// Reads an item of the expected kind into records (left empty on error).
ReadError decode(std::string_view bytes, std::uint32_t expectedKind, std::vector<std::string>& records);

// The system clipboard (needs a QGuiApplication).
Status put(std::uint32_t kind, const std::vector<std::string>& records);
ReadError get(std::uint32_t expectedKind, std::vector<std::string>& records);

}  // namespace toolkit::clip
