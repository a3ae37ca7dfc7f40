/*
 * Checks UTF-8 handling from outside: counting and stepping by character, case folding and
 * comparison, and conversion between character sets, including text that is malformed or has no
 * equivalent in the target.
 */
#include <gtest/gtest.h>

#include "nls/nls.h"

TEST(Nls, LengthsAndCursor) {
  std::string_view s = "a\xC3\xA9\xE4\xB8\xAD";  // a, e-acute, CJK
  EXPECT_EQ(nls::charCount(s), 3u);
  // The sample is 1 + 2 + 3 bytes, so its first two characters end at byte 3.
  EXPECT_EQ(nls::bytesOfChars(s, 2), 3u);
  EXPECT_EQ(nls::bytesOfChars(s, 10), s.size());
  nls::Cursor c(s);
  c.skip(1);
  EXPECT_EQ(c.current(), U'\u00E9');
  EXPECT_EQ(c.currentSize(), 2u);
  EXPECT_EQ(nls::displayWidth(s), 4u);
  EXPECT_EQ(nls::charCount("\xFF" "a"), 2u);  // a malformed byte is one character
}

TEST(Nls, CaseAndComparison) {
  // Sharp s has no single-character capital and stays. The literal breaks after \x9F because a
  // following e would be read as another hex digit.
  EXPECT_EQ(nls::toUpper("stra\xC3\x9F" "e \xC3\xA9"), "STRA\xC3\x9F" "E \xC3\x89");
  EXPECT_EQ(nls::compareNoCase("Abc", "aBC"), 0);
  EXPECT_LT(nls::compareNoCase("abc", "ABD"), 0);
  EXPECT_GT(nls::compare("b", "a"), 0);
  EXPECT_TRUE(nls::equalNoCase(U'\u00E9', U'\u00C9'));
  EXPECT_TRUE(nls::isAllUpper("ABC_1$"));
  EXPECT_FALSE(nls::isAllUpper("ABc"));
  EXPECT_TRUE(nls::isSpace(U'\u00A0'));
}

TEST(Nls, CharsetConversion) {
  auto latin = nls::convert("\xC3\xA9", "UTF-8", "ISO-8859-1");
  ASSERT_TRUE(latin);
  EXPECT_EQ(*latin, "\xE9");
  EXPECT_FALSE(nls::convert("\xE4\xB8\xAD", "UTF-8", "ISO-8859-1"));  // not representable
  EXPECT_FALSE(nls::convert("x", "no-such-set", "UTF-8"));
  EXPECT_FALSE(nls::isValidUtf8("\xC3"));
  EXPECT_TRUE(nls::isValidUtf8("ok \xEF\xBF\xBD"));
}
