// LENGTH, SUBSTR and INSTR of STANDARD count characters of UTF-8 text, never bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "nls/standard_text.h"

namespace {

constexpr std::string_view kBerry = "bl\xC3\xA5" "b\xC3\xA6r";  // blåbær: 6 characters, 8 bytes

TEST(StandardText, LengthCountsCharacters) {
  EXPECT_EQ(nls::length(kBerry), 6);
  EXPECT_EQ(nls::length("\xE6\x97\xA5\xE6\x9C\xAC"), 2);  // two CJK characters
  EXPECT_EQ(nls::length("\xFF" "a"), 2);                // a malformed byte is one character
}

TEST(StandardText, SubstrCutsWholeCharacters) {
  struct Case {
    std::int64_t pos;
    std::optional<std::int64_t> count;
    std::string_view want;
  };
  const Case cases[] = {
      {3, 2, "\xC3\xA5" "b"},           // åb
      {-2, std::nullopt, "\xC3\xA6r"},  // ær, not half of æ
      {-1, 1, "r"},
      {0, 3, "bl\xC3\xA5"},             // position 0 is 1
      {5, std::nullopt, "\xC3\xA6r"},
      {6, 10, "r"},                     // a count past the end stops there
      {-6, 1, "b"},
      {7, std::nullopt, ""},            // past the end
      {-7, std::nullopt, ""},           // before the start
      {2, 0, ""},
      {2, -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nls::substr(kBerry, c.pos, c.count), c.want) << c.pos << " " << c.count.value_or(-99);
}

TEST(StandardText, InstrGivesCharacterPositions) {
  struct Case {
    std::string_view sub;
    std::int64_t pos, occurrence, want;
  };
  const Case cases[] = {
      {"\xC3\xA6", 1, 1, 5},  // æ
      {"r", 1, 1, 6},
      {"b", 2, 1, 4},
      {"b", 1, 2, 4},
      {"b", 1, 3, 0},
      {"b", -1, 1, 4},        // backwards from the last character
      {"b", -3, 2, 1},
      {"\xC3\xA6r", -1, 1, 5},  // a match may run past the starting character
      {"b", -7, 1, 0},        // starts before the text
      {"r", 7, 1, 0},
      {"b", 0, 1, 0},
      {"b", 1, 0, 0},
      {"\xA6", 1, 1, 0},      // half a character matches nothing
      {"\xA6", -1, 1, 0},
      {"\xC3", 1, 1, 0},
      {"l\xC3", 1, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nls::instr(kBerry, c.sub, c.pos, c.occurrence), c.want) << c.sub << " " << c.pos << " " << c.occurrence;
}

TEST(StandardText, AsciiTextTakesTheSameRules) {
  EXPECT_EQ(nls::instr("aaaa", "aa", 1, 2), 2);  // overlapping matches count
  EXPECT_EQ(nls::instr("aaaa", "aa", -1, 1), 3);
  EXPECT_EQ(nls::instr("aaaa", "aa", -1, 3), 1);
  EXPECT_EQ(nls::instr("aaaa", "aa", -2, 3), 1);
  EXPECT_EQ(nls::instr("aaaa", "aa", -3, 3), 0);
  EXPECT_EQ(nls::instr("a/b/c", "/", 5, 1), 0);
  EXPECT_EQ(nls::substr("abcdef", -2, 5), "ef");
  EXPECT_EQ(nls::substr("abcdef", 2, 3), "bcd");
  EXPECT_EQ(nls::length("abcdef"), 6);
}

}  // namespace
