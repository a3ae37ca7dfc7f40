// The field table of the stored unit form, shared by its writer and reader.
#pragma once

#include <cstdint>
#include <span>

namespace qz::epfields {

// Width codes.
enum : std::uint8_t {
  // Describes the stored fields by number: `order` gives their sequence in a version, `present`
  // whether the masks call for one, and `widthOf` how its bytes are laid out. Writing and reading
  // both loop over these three, so a change here alters both directions. In each sequence the mask
  // words come before the fields they govern, and field 12 before the view fields, because a
  // reader learns them on the way.
  kShort = 0x2, kBinds = 0x4, kOldBinds = 0x8, kU16 = 0x10, kU32 = 0x20, kText = 0x40, kBuffer = 0x80,
};

constexpr std::uint8_t widthOf(int field) {
  switch (field) {
    case 6: return kU16;
    case 7: case 8: case 9: case 10: case 13: case 24: return kText;
    case 11: return kBuffer;
    case 20: return kShort;
    case 21: return kBinds;
    case 22: return kOldBinds;
    default: return kU32;
  }
}

// Whether a field is present, by the mask words and the view field mask.
constexpr bool present(int field, std::uint32_t a, std::uint32_t b, std::uint32_t f12) {
  // The top bit of `a` switches on everything that `b` governs. With `a` = 0x80000101 and `b` = 0,
  // fields 7 and 8 are present but no view, binds or name.
  const bool more = (a & 0x80000000u) != 0;
  const bool view = more && (b & 0x4);
  switch (field) {
    case 7: return a & 0x100;
    case 8: return a & 0x1;
    case 9: return a & 0x400;
    case 10: return a & 0x1000;
    case 11: return a & 0x10;
    case 12: return view;
    case 13: return view && (f12 & 0x2);
    case 14: case 15: case 16: case 17: return view && (f12 & 0x8);
    case 18: return view && (f12 & 0x20);
    case 19: return view && (f12 & 0x40);
    case 20: return view && (f12 & 0x80);
    case 21: case 22: return more && (b & 0x2);
    case 24: return more && (b & 0x20);
    case 25: case 26: case 28: return more && (b & 0x4000000);
    // Fields 0 to 6, 23 and 27 depend on no mask, so the masks themselves can be read while they
    // are still zero.
    default: return true;
  }
}

// Version 1 alone puts the kind after the image. The character set appears from version 5, and
// field 21 replaces 22 from version 6.
inline constexpr int kV1[] = {0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 2, 22, 12, 13, 14, 15, 16, 17, 18, 19, 20};
inline constexpr int kV2[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 22, 12, 13, 14, 15, 16, 17, 18, 19, 20};
inline constexpr int kV3[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};
inline constexpr int kV4[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23};
inline constexpr int kV5[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23};
inline constexpr int kV6[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23};
inline constexpr int kV7[] = {0, 1, 2, 3, 4, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23};
inline constexpr int kV8[] = {0, 1, 2, 3, 4, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 26};
inline constexpr int kV10[] = {0, 1, 2, 3, 4, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 26, 28, 27};

// The field order of a version (1 to 13); empty for any other.
constexpr std::span<const int> order(std::uint32_t version) {
  switch (version) {
    case 1: return kV1;
    case 2: return kV2;
    case 3: return kV3;
    case 4: return kV4;
    case 5: return kV5;
    case 6: return kV6;
    case 7: return kV7;
    case 8: case 9: return kV8;
    case 10: case 11: case 12: case 13: return kV10;
    default: return {};
  }
}

}  // namespace qz::epfields
