/*
 * Checks that a package image survives writing and reading, and that damaged ones are refused with
 * a fitting status. The first test derives its damaged inputs from one good image; the second
 * reads the images embedded in the build and compares each with its row in the image table.
 */
#include <gtest/gtest.h>

#include "packages/builtin/bltcatalog.h"
#include "packages/builtin/bltimage.h"

namespace builtin {
namespace {

TEST(PackageImage, RoundTripAndEveryDamageRefused) {
  const PackageImage in{"TEXT_IO", ImagePart::Body, "PACKAGE BODY TEXT_IO IS END;"};
  const std::vector<std::uint8_t> bytes = writeImage(in);
  PackageImage out;
  ASSERT_EQ(readImage(bytes, out), ImageStatus::Ok);
  EXPECT_EQ(out.name, in.name);
  EXPECT_EQ(out.part, in.part);
  EXPECT_EQ(out.source, in.source);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ImageStatus want;
  };
  // Changes one byte in a copy, so each such case differs from the good image in a single place.
  auto with = [&](std::size_t at, std::uint8_t v) {
    auto b = bytes;
    b[at] = v;
    return b;
  };
  auto cut = bytes;
  cut.resize(bytes.size() - 3);
  auto longer = bytes;
  longer.push_back(0);
  const Case cases[] = {
      {"empty", {}, ImageStatus::Truncated},
      {"cut", cut, ImageStatus::Truncated},
      {"magic", with(0, 'X'), ImageStatus::BadMagic},
      {"version", with(4, 9), ImageStatus::BadVersion},
      {"part", with(6, 5), ImageStatus::BadPart},
      {"name length past the end", with(8, 0xff), ImageStatus::Truncated},
      {"lower-case name", with(12, 't'), ImageStatus::BadName},
      {"source byte", with(bytes.size() - 10, 'x'), ImageStatus::BadChecksum},
      {"trailing", longer, ImageStatus::TrailingBytes},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so the emptiness check below proves that a refused read clears name and
    // source.
    PackageImage o{"X", ImagePart::Spec, "x"};
    EXPECT_EQ(readImage(c.bytes, o), c.want) << c.what;
    EXPECT_TRUE(o.name.empty() && o.source.empty()) << c.what;
  }
}

TEST(PackageImage, EveryImageOfTheBuildIsValidAndNamesItsPackage) {
  for (const ImageRow& r : imageTable()) {
    if (r.package == "STANDARD") continue;  // the engine's own
    const auto bytes = embeddedImage(r.symbol);
    // A row without an embedded image is passed over, not failed.
    if (bytes.empty()) continue;
    PackageImage img;
    ASSERT_EQ(readImage(bytes, img), ImageStatus::Ok) << r.symbol;
    EXPECT_EQ(img.name, r.package) << r.symbol;
    EXPECT_EQ(img.part, r.part) << r.symbol;
  }
  // Numbers without a row give null, so 27 is asserted before it is dereferenced.
  EXPECT_EQ(imageRow(31), nullptr);
  EXPECT_EQ(imageRow(253), nullptr);
  ASSERT_NE(imageRow(27), nullptr);
  EXPECT_EQ(imageRow(27)->package, "QNT_JAVA");
}

}  // namespace
}  // namespace builtin
