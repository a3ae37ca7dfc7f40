// QNT_NLS: the session's national-language facts (names of days and months,
// separators, currency, formats, sizes, and yes-or-no facts about the
// language), answered from ICU's locale data for the session's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/native.h"

namespace qz {

class qzpcx;

// The item numbers of the package (0 .. 108) and the one that names none.
enum : int {
  kQzdtnDay1 = 0, kQzdtnDay1Abbr = 7, kQzdtnMon1 = 14, kQzdtnMon1Abbr = 26, kQzdtnYesStr = 38,
  kQzdtnNoStr, kQzdtnAmStr, kQzdtnPmStr, kQzdtnAdStr, kQzdtnBcStr, kQzdtnDecimal, kQzdtnGroupsep,
  kQzdtnNgroups, kQzdtnMondec, kQzdtnMongrp, kQzdtnMgrp, kQzdtnListsep, kQzdtnDebit, kQzdtnCredit,
  kQzdtnIntCurrency, kQzdtnLocalCurrency, kQzdtnIntCurrencySeparator, kQzdtnLocalDateFmt,
  kQzdtnLocalTimeFmt, kQzdtnDefaultDateFmt, kQzdtnDefaultTimeFmt, kQzdtnLanguage, kQzdtnLanguageAbbr,
  kQzdtnCharacterSet, kQzdtnTerritory, kQzdtnTerritoryAbbr, kQzdtnCurrentDecimal, kQzdtnCurrentGroupsep,
  kQzdtnCurrentMondec, kQzdtnCurrentMongrp, kQzdtnCurrentCurrency, kQzdtnCurrentIsoCurrency,
  kQzdtnCurrentNumericChars, kQzdtnCurrentMonetaryChars, kQzdtnCurrentListsep, kQzdtnCurrentDebit,
  kQzdtnCurrentCredit, kQzdtnCurrentDateFmt, kQzdtnCurrentDateLanguage, kQzdtnCurrentTerritory,
  kQzdtnCurrentCharacterSet, kQzdtnCurrentSort, kQzdtnCurrentCalendar, kQzdtnLocale, kQzdtnDirection,
  kQzdtnDisplayCharset, kQzdtnCurrentLanguage, kQzdtnIntlDecimalPlaces, kQzdtnDecimalPlaces,
  kQzdtnSignPlacement, kQzdtnSignDebit, kQzdtnSignCredit, kQzdtnInitcapMonth, kQzdtnInitcapDay,
  kQzdtnMonthMaxlen, kQzdtnMonthAbbrMaxlen, kQzdtnDayMaxlen, kQzdtnDayAbbrMaxlen, kQzdtnWeekStart,
  kQzdtnWeekNumCalc, kQzdtnMeasurement, kQzdtnRounding, kQzdtnMinAcctUnit, kQzdtnCurrencyFlags,
  kQzdtnIsoAlphabet, kQzdtnSpecialUpperMaxbuf, kQzdtnSpecialLowerMaxbuf, kQzdtnSpecialCollationMaxbuf,
  kQzdtnSpecialBaseMaxbuf, kQzdtnCurrentStorageOrder,
  kQzdtnNoItem = 109,
};
static_assert(kQzdtnDecimal == 44 && kQzdtnLanguage == 60 && kQzdtnCurrentStorageOrder == 108);

// The package's item number of an argument: its low 16 bits, and NOITEM
// for anything above 108.
int qzdtnitem(std::int64_t attribute);

// The yes-or-no facts of the flag rows.
struct qzdtnflags {
  bool linguisticCollate = false;
  bool singleByte = false;
  bool rightToLeft = false;
  bool american = false;
  bool americanDate = false;
  bool modifiedDateFmt = false;
  bool simpleCs = false;
  bool linguisticSpecials = false;
};

// The facts of one locale (an ICU locale name; empty: the process's
// default locale). An item the locale data does not hold answers nothing.
class qzdtnlocale {
 public:
  explicit qzdtnlocale(std::string_view name = {});
  std::optional<std::string> text(int item) const;
  std::optional<std::int32_t> scalar(int item) const;
  qzdtnflags flags() const;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Rows 0 GET_LANG_STR, 1 GET_LANG_SCALAR, 2 .. 9 the flag functions.
engine::native::NativeTable qzdtnicds();

inline constexpr int kQzdtnBadAttribute = 105501;
inline constexpr int kQzdtnNoItemRaised = 105502;
inline constexpr int kQzdtnNotFound = 105503;

}  // namespace qz
