// The private clipboard format: a round trip through the clipboard and the
// reader's answer to hostile bytes.
#include "fixture.h"
#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QMimeData>

using namespace toolkit;

namespace {

// Checks the clipboard format: a kind, a record count, then a length and the bytes for each
// record, with numbers as 32-bit little-endian words. The helper builds such bytes by hand, low
// byte first, and appends raw text, so expected and malformed input does not depend on the encoder
// under test.
std::string le(std::initializer_list<std::uint32_t> words, std::string_view tail = {}) {
  std::string out;
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  return out + std::string(tail);
}

TEST(Clipboard, RoundTripThroughTheSystemClipboard) {
  tktest::app();
  // Length 5 keeps the leading NUL; the empty last record must survive too.
  std::vector<std::string> in{"first", std::string("\0bin\xff", 5), ""};
  ASSERT_EQ(clip::put(7, in), Status::Ok);
  std::vector<std::string> out;
  EXPECT_EQ(clip::get(7, out), clip::ReadError::None);
  EXPECT_EQ(out, in);
  EXPECT_EQ(clip::get(8, out), clip::ReadError::WrongKind);
  // The failed read has to drop the records left from the successful one.
  EXPECT_TRUE(out.empty());
  QGuiApplication::clipboard()->setText("plain text");
  EXPECT_EQ(clip::get(7, out), clip::ReadError::NoItem);
}

TEST(Clipboard, TheExactBytes) {
  // Four words and three text bytes, 19 in all; the kind begins with byte 0x44.
  EXPECT_EQ(clip::encode(0x11223344, {"ab", "c"}), le({0x11223344, 2, 2}, "ab") + le({1}, "c"));
}

TEST(Clipboard, HostileBytesAreRefused) {
  struct Case {
    std::string bytes;
    clip::ReadError want;
  };
  using E = clip::ReadError;
  const Case cases[] = {
      {"", E::Short},
      {le({7}), E::Short},
      {le({9, 0}), E::WrongKind},
      {le({7, 0xFFFFFFFF}), E::TooMany},
      {le({7, 1000}), E::RecordOverruns},           // count the bytes cannot hold
      {le({7, 1, 0xFFFFFFF0}, "x"), E::RecordOverruns},  // length past the end
      {le({7, 2, 1}, "x") + "\x01", E::RecordOverruns},  // second length cut short
      {le({7, 1, 1}, "xy"), E::TrailingBytes},
      {le({7, 0}), E::None},
  };
  for (const Case& c : cases) {
    // Pre-filled so that a refusal which leaves old records behind is caught.
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(clip::decode(c.bytes, 7, out), c.want) << testing::PrintToString(c.bytes);
    if (c.want != E::None) {
      EXPECT_TRUE(out.empty());
    }
  }
  // One byte over the limit. Zero bytes match the kind 0 asked for below, so the size is what gets
  // refused.
  std::string huge(clip::kMaxBytes + 1, '\0');
  std::vector<std::string> out;
  EXPECT_EQ(clip::decode(huge, 0, out), E::TooLarge);
}

}  // namespace
