// Built-in package images: what the build's compile of a package source
// leaves for the library. An image carries the package's name, its part
// (specification or body) and the source the compiler accepted; a session
// compiles it into its engine on first use. The reader validates all of an
// image (magic, version, lengths, name, checksum) before anything uses it.
//
// Layout, little-endian: "HVBI", u16 version, u8 part (4 specification,
// 8 body), u8 0, u32 name length, name, u32 source length, source, u64
// FNV-1a checksum of every byte before it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace builtin {

inline constexpr std::uint16_t kImageVersion = 1;
enum class ImagePart : std::uint8_t { Spec = 4, Body = 8 };

enum class ImageStatus : std::uint8_t { Ok, Truncated, BadMagic, BadVersion, BadPart, BadName, BadChecksum, TrailingBytes };
const char* statusText(ImageStatus s);

struct PackageImage {
  std::string name;
  ImagePart part = ImagePart::Spec;
  std::string source;
};

std::vector<std::uint8_t> writeImage(const PackageImage& image);
// On any fault `out` is left empty.
ImageStatus readImage(std::span<const std::uint8_t> bytes, PackageImage& out);

}  // namespace builtin
