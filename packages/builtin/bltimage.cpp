// Built-in package images: what the build's compile of a package source leaves for the library.
#include "packages/builtin/bltimage.h"

namespace builtin {

namespace {

constexpr std::uint8_t kMagic[4] = {'H', 'V', 'B', 'I'};

// 64-bit FNV-1a. The sum is stored in each image, so a change here makes images already written
// fail their check.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Low byte first whatever the host's byte order: 300 in two bytes is 2C 01.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads the fields in order from a span that must outlive it. The position never passes the end,
// so the size minus the position cannot wrap below zero.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool le(int n, std::uint64_t& v) {
    if (b_.size() - at_ < static_cast<std::size_t>(n)) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b_[at_ + i]) << (8 * i);
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  bool text(std::string& out) {
    std::uint64_t n;
    // The length is checked against the bytes left before anything is copied, so a damaged length
    // allocates nothing. When the text is short, its length field has already been consumed;
    // readImage gives up at that point.
    if (!le(4, n) || b_.size() - at_ < n) return false;
    out.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n;
    return true;
  }
  std::size_t at() const { return at_; }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
};

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 30) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return false;
  }
  // A digit, underscore or dollar sign may follow but not lead.
  return name[0] >= 'A' && name[0] <= 'Z';
}

}  // namespace

const char* statusText(ImageStatus s) {
  switch (s) {
    case ImageStatus::Ok: return "ok";
    case ImageStatus::Truncated: return "truncated image";
    case ImageStatus::BadMagic: return "not a package image";
    case ImageStatus::BadVersion: return "image of another version";
    case ImageStatus::BadPart: return "image of no package part";
    case ImageStatus::BadName: return "image with a bad package name";
    case ImageStatus::BadChecksum: return "damaged image";
    case ImageStatus::TrailingBytes: return "bytes after the image";
  }
  return "unknown image status";
}

// Layout: magic 4, version 2, part 1, a zero byte, then name and source each behind a 4-byte
// length, then an 8-byte checksum. The name LIST with a 100-byte source makes 128 bytes. readImage
// must follow any change to this order.
std::vector<std::uint8_t> writeImage(const PackageImage& image) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  putLe(out, kImageVersion, 2);
  out.push_back(static_cast<std::uint8_t>(image.part));
  out.push_back(0);
  putLe(out, image.name.size(), 4);
  out.insert(out.end(), image.name.begin(), image.name.end());
  putLe(out, image.source.size(), 4);
  out.insert(out.end(), image.source.begin(), image.source.end());
  // The sum is computed before its own bytes are appended, so it covers everything ahead of it,
  // the magic included.
  putLe(out, fnv1a(out), 8);
  return out;
}

ImageStatus readImage(std::span<const std::uint8_t> bytes, PackageImage& out) {
  // Cleared first and filled only at the end, so a failure leaves an empty image and not half of
  // one.
  out = PackageImage{};
  if (bytes.size() < 4) return ImageStatus::Truncated;
  for (int i = 0; i < 4; ++i) {
    if (bytes[static_cast<std::size_t>(i)] != kMagic[i]) return ImageStatus::BadMagic;
  }
  Reader r(bytes.subspan(4));
  std::uint64_t version, part, zero, sum;
  PackageImage img;
  if (!r.le(2, version)) return ImageStatus::Truncated;
  if (version != kImageVersion) return ImageStatus::BadVersion;
  if (!r.le(1, part) || !r.le(1, zero)) return ImageStatus::Truncated;
  // Checked before the cast to ImagePart below; the second byte must be the zero that writeImage
  // puts there.
  if ((part != 4 && part != 8) || zero != 0) return ImageStatus::BadPart;
  if (!r.text(img.name) || !r.text(img.source)) return ImageStatus::Truncated;
  if (!validName(img.name)) return ImageStatus::BadName;
  // The reader starts after the magic, so 4 is added to get an offset into the whole image. For
  // the 128-byte example of writeImage this is 120, the length that the checksum covers.
  const std::size_t body = 4 + r.at();
  if (!r.le(8, sum)) return ImageStatus::Truncated;
  // The length is judged before the sum, so an intact image with extra bytes is reported as
  // TrailingBytes.
  if (4 + r.at() != bytes.size()) return ImageStatus::TrailingBytes;
  if (sum != fnv1a(bytes.first(body))) return ImageStatus::BadChecksum;
  img.part = static_cast<ImagePart>(part);
  out = std::move(img);
  return ImageStatus::Ok;
}

}  // namespace builtin
