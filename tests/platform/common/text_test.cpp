/*
 * Checks how optional text is stored from a raw pointer and handed out again through a request for
 * a copy, a length or a filled buffer. Giving text writes its results into the request, so each
 * case makes a fresh one and reads its fields afterwards.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/text.h"

using namespace common;

TEST(Text, StoreCopiesByLengthOrToNulAndNullRemoves) {
  OwnedText f;
  const char raw[] = "abc\0def";
  storeText(f, raw);
  EXPECT_EQ(*f, "abc");
  // With a length of 7 the embedded NUL is kept as data; without one the copy above ended there,
  // after 3 bytes.
  storeText(f, raw, 7);
  EXPECT_EQ(*f, std::string("abc\0def", 7));
  storeText(f, nullptr);
  EXPECT_FALSE(f.has_value());
  storeText(f, "", 0);
  ASSERT_TRUE(f.has_value());  // empty differs from absent
  EXPECT_EQ(*f, "");
}

TEST(Text, GiveAsCopyLengthOrIntoBuffer) {
  OwnedText t = std::string("h\xC3\xA9llo");  // "héllo", 6 bytes
  auto copy = TextRequest::copyOut();
  giveText(t, copy);
  EXPECT_EQ(copy.copy, t);
  EXPECT_EQ(copy.length, 6u);

  auto len = TextRequest::lengthOnly();
  giveText(t, len);
  EXPECT_EQ(len.length, 6u);
  EXPECT_FALSE(len.copy.has_value());

  std::array<char, 10> big;
  big.fill('#');
  auto into = TextRequest::intoBuffer(big);
  giveText(t, into);
  EXPECT_EQ(into.length, 6u);
  EXPECT_FALSE(into.cut);
  EXPECT_STREQ(big.data(), "h\xC3\xA9llo");

  // A buffer of 2 would split the two-byte character: only "h" is placed.
  std::array<char, 2> small;
  small.fill('#');
  auto cut = TextRequest::intoBuffer(small);
  giveText(t, cut);
  // One byte goes to the closing NUL, so length is the 1 byte placed, not the full 6.
  EXPECT_EQ(cut.length, 1u);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(small[0], 'h');
  EXPECT_EQ(small[1], '\0');

  auto none = TextRequest::copyOut();
  giveText(OwnedText{}, none);
  EXPECT_FALSE(none.copy.has_value());
  EXPECT_EQ(none.length, 0u);
}
