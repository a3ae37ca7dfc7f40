// Big-endian byte forms of stored records: a reader whose every read is
// checked against the end of its bytes (or a limit set within them), and
// the writers of the same forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace common {

class BoundedReader {
 public:
  explicit BoundedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes), limit_(bytes.size()) {}

  bool has(std::uint64_t n) const { return pos_ + n <= limit_; }
  bool u32(std::uint32_t& v) {
    if (!has(4)) return false;
    const std::uint8_t* p = bytes_.data() + pos_;
    v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    pos_ += 4;
    return true;
  }
  bool u16(std::uint32_t& v) {
    if (!has(2)) return false;
    const std::uint8_t* p = bytes_.data() + pos_;
    v = (std::uint32_t{p[0]} << 8) | p[1];
    pos_ += 2;
    return true;
  }
  bool take(std::size_t n, const std::uint8_t*& out) {
    if (!has(n)) return false;
    out = bytes_.data() + pos_;
    pos_ += n;
    return true;
  }
  // Bytes behind a 32-bit length.
  bool counted(std::span<const std::uint8_t>& out) {
    std::uint32_t n = 0;
    const std::uint8_t* p = nullptr;
    if (!u32(n) || !take(n, p)) return false;
    out = {p, n};
    return true;
  }
  // Nothing at or past n is read from now on.
  void limit(std::size_t n) { limit_ = n; }
  std::size_t pos() const { return pos_; }
  bool done() const { return pos_ == limit_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t limit_;
  std::size_t pos_ = 0;
};

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Bytes behind a 32-bit length, as BoundedReader::counted reads them.
inline void putCounted(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  putU32(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace common
