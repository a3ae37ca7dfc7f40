// QNT_NLS: item numbers, the answers of ICU's locale data for a few
// locales, and the package's exceptions as Halvec code sees them.
#include <gtest/gtest.h>

#include "misc_fixture.h"
#include "packages/qzdtn.h"

namespace {

TEST(NlsItems, ArgumentsMapToItemsByTheirLow16Bits) {
  // Masking makes the range wrap: 65536 is 0x10000, whose low 16 bits are 0, and 65580 comes out
  // as 44. -1 has all its low bits set and so reads as 65535, which is refused like 109, the first
  // number past the last item, 108.
  const std::pair<std::int64_t, int> cases[] = {
      {0, 0}, {108, 108}, {109, qz::kQzdtnNoItem}, {65536, 0}, {65536 + 44, 44}, {-1, qz::kQzdtnNoItem}, {65535, qz::kQzdtnNoItem},
  };
  for (auto [arg, item] : cases) EXPECT_EQ(qz::qzdtnitem(arg), item) << arg;
}

TEST(NlsItems, LocaleDataAnswersTextsAndNumbers) {
  struct Case {
    const char* locale;
    int item;
    std::optional<std::string> text;
  };
  // Days count from Monday and months from January, so an offset is added to the first item: day 1
  // plus 6 is Sunday, month 1 plus 11 is Dec. Numeric items are given as text here too, and
  // nullopt marks an item for which the locale has no answer.
  const Case cases[] = {
      {"en_US", qz::kQzdtnDay1, "Monday"},
      {"en_US", qz::kQzdtnDay1 + 6, "Sunday"},
      {"en_US", qz::kQzdtnDay1Abbr + 2, "Wed"},
      {"en_US", qz::kQzdtnMon1, "January"},
      {"en_US", qz::kQzdtnMon1Abbr + 11, "Dec"},
      {"en_US", qz::kQzdtnAmStr, "AM"},
      {"en_US", qz::kQzdtnBcStr, "BC"},
      {"en_US", qz::kQzdtnDecimal, "."},
      {"en_US", qz::kQzdtnGroupsep, ","},
      {"en_US", qz::kQzdtnNgroups, "3"},
      {"en_US", qz::kQzdtnListsep, ","},
      {"en_US", qz::kQzdtnIntCurrency, "USD"},
      {"en_US", qz::kQzdtnLocalCurrency, "$"},
      {"en_US", qz::kQzdtnDefaultDateFmt, "DD-MON-YY"},
      {"en_US", qz::kQzdtnLanguage, "ENGLISH"},
      {"en_US", qz::kQzdtnTerritory, "UNITED STATES"},
      {"en_US", qz::kQzdtnTerritoryAbbr, "US"},
      {"en_US", qz::kQzdtnCharacterSet, "UTF-8"},
      {"en_US", qz::kQzdtnDirection, "LEFT-TO-RIGHT"},
      {"en_US", qz::kQzdtnWeekStart, "7"},  // Sunday
      {"en_US", qz::kQzdtnDecimalPlaces, "2"},
      {"en_US", qz::kQzdtnMeasurement, "1"},
      {"en_US", qz::kQzdtnMonthMaxlen, "9"},  // September
      {"en_US", qz::kQzdtnInitcapDay, "1"},
      {"en_US", qz::kQzdtnYesStr, std::nullopt},
      {"en_US", qz::kQzdtnCurrentStorageOrder, std::nullopt},
      {"de_DE", qz::kQzdtnDay1, "Montag"},
      {"de_DE", qz::kQzdtnDecimal, ","},
      {"de_DE", qz::kQzdtnListsep, ";"},
      {"de_DE", qz::kQzdtnWeekStart, "1"},
      {"de_DE", qz::kQzdtnMeasurement, "0"},
      {"ar_EG", qz::kQzdtnDirection, "RIGHT-TO-LEFT"},
  };
  for (const Case& c : cases) EXPECT_EQ(qz::qzdtnlocale(c.locale).text(c.item), c.text) << c.locale << " " << c.item;
  // Text items have no number.
  EXPECT_EQ(qz::qzdtnlocale("en_US").scalar(qz::kQzdtnDay1), std::nullopt);
  // The item that text() gives as the string 3 in the table above comes back here as a number.
  EXPECT_EQ(qz::qzdtnlocale("en_US").scalar(qz::kQzdtnNgroups), 3);
}

TEST(NlsItems, FlagsFollowTheLocale) {
  const qz::qzdtnflags us = qz::qzdtnlocale("en_US").flags();
  EXPECT_TRUE(us.american);
  EXPECT_TRUE(us.americanDate);
  EXPECT_FALSE(us.rightToLeft);
  EXPECT_FALSE(us.singleByte);  // UTF-8
  const qz::qzdtnflags de = qz::qzdtnlocale("de_DE").flags();
  EXPECT_FALSE(de.american);
  EXPECT_FALSE(de.americanDate);
  EXPECT_TRUE(qz::qzdtnlocale("ar_EG").flags().rightToLeft);
}

class NlsTest : public miscfx::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    compile("qnt_nls.hvs");
  }
};

TEST_F(NlsTest, HalvecCodeSeesItemsAndExceptions) {
  struct Case {
    const char* expr;
    std::string out;
  };
  // Built without a locale name and asked for the expected texts, so that the cases below are not
  // tied to one language.
  const qz::qzdtnlocale session;
  // Three codes tell the failures apart: -105501 for a NULL argument, -105502 for a number that
  // maps to no item, -105503 for a known item without an answer of the kind asked for, such as
  // LANGUAGE as a number. 65536 gives the text of DAY1 because it masks to item 0.
  const Case cases[] = {
      {"QNT_NLS.GET_LANG_STR(QNT_NLS.DAY1)", *session.text(qz::kQzdtnDay1)},
      {"QNT_NLS.GET_LANG_STR(65536)", *session.text(qz::kQzdtnDay1)},
      {"QNT_NLS.GET_LANG_STR(QNT_NLS.NOITEM)", "-105502"},
      {"QNT_NLS.GET_LANG_STR(-1)", "-105502"},
      {"QNT_NLS.GET_LANG_STR(NULL)", "-105501"},
      {"QNT_NLS.GET_LANG_STR(QNT_NLS.YES_STR)", "-105503"},
      {"QNT_NLS.GET_LANG_SCALAR(QNT_NLS.WEEK_START)", *session.text(qz::kQzdtnWeekStart)},
      {"QNT_NLS.GET_LANG_SCALAR(QNT_NLS.LANGUAGE)", "-105503"},
      {"CASE WHEN QNT_NLS.SINGLE_BYTE THEN 'T' ELSE 'F' END", "F"},
      {"CASE WHEN QNT_NLS.LINGUISTIC_COLLATE THEN 'T' ELSE 'F' END", "F"},
  };
  for (const Case& c : cases) {
    // An exception raised while the argument is evaluated keeps the first PUT_LINE from running,
    // so a case prints either its value or its code, and one line in both cases.
    line("BEGIN TEXT_IO.PUT_LINE(" + std::string(c.expr) +
         "); EXCEPTION WHEN OTHERS THEN TEXT_IO.PUT_LINE(SQLCODE); END;");
    EXPECT_EQ(take(), c.out + "\n") << c.expr;
  }
}

}  // namespace
