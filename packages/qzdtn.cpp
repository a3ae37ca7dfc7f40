// QNT_NLS: the session's national-language facts.
#include "packages/qzdtn.h"

#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/ulocdata.h>

#include <algorithm>
#include <memory>

#include "core/date_format.h"
#include "foundation/qzpcx.h"
#include "packages/qzdpk.h"

namespace qz {

namespace {

using engine::native::NativeCall;

// An empty name means the process's default locale as it is at the time of the call; any other
// name is handed to ICU as given.
icu::Locale localeOf(const std::string& name) {
  return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

// toUTF8String appends to its target, so the result has to start from an empty string.
std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Works on a copy because toUpper changes the string in place. Casing follows English rules
// whatever the locale: under Turkish rules the "i" of "Turkish" would become a dotted capital, and
// the name would no longer match plain "TURKISH".
std::string upper(const icu::UnicodeString& s) {
  icu::UnicodeString u(s);
  return utf8(u.toUpper(icu::Locale::getEnglish()));
}

// Picks both the list (days or months) and its width (full or abbreviated) for names() below.
enum class Names { Days, DaysAbbr, Months, MonthsAbbr };

// Names as they stand alone (nominative): DAY1 is Monday, MON1 January.
std::vector<icu::UnicodeString> names(const icu::Locale& loc, Names which) {
  UErrorCode st = U_ZERO_ERROR;
  icu::DateFormatSymbols sym(loc, st);
  std::vector<icu::UnicodeString> out;
  // A failed lookup gives an empty list rather than an error, so callers have to check the size
  // before they index.
  if (U_FAILURE(st)) return out;
  int32_t n = 0;
  const auto ctx = icu::DateFormatSymbols::STANDALONE;
  const auto width = which == Names::Days || which == Names::Months ? icu::DateFormatSymbols::WIDE
                                                                    : icu::DateFormatSymbols::ABBREVIATED;
  if (which == Names::Days || which == Names::DaysAbbr) {
    // The array belongs to `sym` and `n` receives its length. The names are copied into `out`
    // before `sym` goes away.
    const icu::UnicodeString* d = sym.getWeekdays(n, ctx, width);
    // ICU counts days from index 1 = Sunday.
    if (n < 8) return out;
    // Turns ICU's Sunday-first order into Monday-first: i = 1 reads d[2], Monday; i = 6 reads
    // d[7], Saturday; i = 7 wraps round to d[1], Sunday.
    for (int i = 1; i <= 7; ++i) out.push_back(d[(i % 7) + 1]);
  } else {
    const icu::UnicodeString* m = sym.getMonths(n, ctx, width);
    // Takes at most twelve names. A shorter list is passed on short, and the size check in text()
    // then turns it away.
    for (int i = 0; i < 12 && i < n; ++i) out.push_back(m[i]);
  }
  return out;
}

// An empty string stands for a failed lookup as well as for a symbol the locale leaves empty;
// text() turns both into no answer through nonEmpty.
std::string symbol(const icu::Locale& loc, icu::DecimalFormatSymbols::ENumberFormatSymbol s) {
  UErrorCode st = U_ZERO_ERROR;
  icu::DecimalFormatSymbols sym(loc, st);
  return U_FAILURE(st) ? std::string() : utf8(sym.getSymbol(s));
}

std::string pattern(const icu::Locale& loc, bool date) {
  std::unique_ptr<icu::DateFormat> f(date ? icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc)
                                          : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc));
  // Only a SimpleDateFormat can give its pattern. The cast also yields null when the factory
  // returned nothing, so one test covers both cases.
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
  if (!simple) return {};
  icu::UnicodeString p;
  return utf8(simple->toPattern(p));
}

std::optional<std::int32_t> groupingSize(const icu::Locale& loc, bool currency) {
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> f(currency ? icu::NumberFormat::createCurrencyInstance(loc, st)
                                                : icu::NumberFormat::createInstance(loc, st));
  // The cast accepts a null formatter, so the status and the type can be tested together before
  // `d` is used.
  auto* d = dynamic_cast<icu::DecimalFormat*>(f.get());
  if (U_FAILURE(st) || !d) return std::nullopt;
  return d->getGroupingSize();
}

std::optional<std::int32_t> fractionDigits(const icu::Locale& loc) {
  UErrorCode st = U_ZERO_ERROR;
  icu::DecimalFormatSymbols sym(loc, st);
  if (U_FAILURE(st)) return std::nullopt;
  const icu::UnicodeString code = sym.getSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol);
  // The digit lookup takes a three-letter ISO currency code, so a symbol of any other length is
  // turned away first. USD gives 2 and JPY gives 0, and that 0 is a real answer, distinct from
  // nullopt.
  if (code.length() != 3) return std::nullopt;
  const std::int32_t d = ucurr_getDefaultFractionDigits(code.getBuffer(), &st);
  return U_FAILURE(st) ? std::nullopt : std::optional<std::int32_t>(d);
}

// Lengths are in code points, neither UTF-8 bytes nor UTF-16 units: the English months give 9,
// from "September". An empty list gives 0.
std::int32_t maxLength(const std::vector<icu::UnicodeString>& list) {
  std::int32_t n = 0;
  for (const auto& s : list) n = std::max(n, s.countChar32());
  return n;
}

// Judges the whole list by its first name: "January" gives 1, French "janvier" gives 0. A script
// without letter case also gives 0, since its letters are not uppercase.
std::optional<std::int32_t> initialCapital(const std::vector<icu::UnicodeString>& list) {
  if (list.empty() || list[0].isEmpty()) return std::nullopt;
  return u_isupper(list[0].char32At(0)) ? 1 : 0;
}

// Keeps list items apart from decimals: German writes 1,5 and so gets ";", while English writes
// 1.5 and gets ",". A failed symbol lookup compares unequal to "," and therefore also gives ",".
std::string listSeparator(const icu::Locale& loc) {
  return symbol(loc, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol) == "," ? ";" : ",";
}

}  // namespace

int qzdtnitem(std::int64_t attribute) {
  // The cast to 16 unsigned bits drops the higher bits and rules out negatives, so only the upper
  // bound needs a test. 65580 (65536 + 44) becomes 44, the decimal item; -1 becomes 65535 and ends
  // as kQzdtnNoItem.
  const int item = static_cast<int>(static_cast<std::uint16_t>(attribute));
  return item > kQzdtnCurrentStorageOrder ? kQzdtnNoItem : item;
}

// Stores the name ICU settles on, not the caller's spelling; for an empty argument that is the
// name of the default locale at this moment.
qzdtnlocale::qzdtnlocale(std::string_view name) : name_(localeOf(std::string(name)).getName()) {}

// Answers in three stages: the name ranges first, then the single items of the switch, and last
// scalar() for the numeric ones. An item that none of them knows, such as kQzdtnYesStr, ends as
// nullopt.
std::optional<std::string> qzdtnlocale::text(int item) const {
  const icu::Locale loc = localeOf(name_);
  using S = icu::DecimalFormatSymbols;
  auto nonEmpty = [](std::string s) { return s.empty() ? std::nullopt : std::optional<std::string>(std::move(s)); };
  // `count` must equal the width of the item range that leads here, because the size check is what
  // keeps the index inside the list. Item 16 with first = 14 gives index 2, March.
  auto nameAt = [&](Names which, int first, std::size_t count) -> std::optional<std::string> {
    const auto list = names(loc, which);
    const auto i = static_cast<std::size_t>(item - first);
    if (list.size() != count) return std::nullopt;
    return nonEmpty(utf8(list[i]));
  };
  // The ranges are half-open, each ending where the next begins: 0-6 full days, 7-13 short days,
  // 14-25 full months, 26-37 short months. Renumbering the enum's anchors would shift them.
  if (item >= kQzdtnDay1 && item < kQzdtnDay1Abbr) return nameAt(Names::Days, kQzdtnDay1, 7);
  if (item >= kQzdtnDay1Abbr && item < kQzdtnMon1) return nameAt(Names::DaysAbbr, kQzdtnDay1Abbr, 7);
  if (item >= kQzdtnMon1 && item < kQzdtnMon1Abbr) return nameAt(Names::Months, kQzdtnMon1, 12);
  if (item >= kQzdtnMon1Abbr && item < kQzdtnYesStr) return nameAt(Names::MonthsAbbr, kQzdtnMon1Abbr, 12);
  UErrorCode st = U_ZERO_ERROR;
  switch (item) {
    case kQzdtnAmStr:
    case kQzdtnPmStr:
    case kQzdtnAdStr:
    case kQzdtnBcStr: {
      icu::DateFormatSymbols sym(loc, st);
      if (U_FAILURE(st)) return std::nullopt;
      std::int32_t n = 0;
      const bool ampm = item == kQzdtnAmStr || item == kQzdtnPmStr;
      const icu::UnicodeString* list = ampm ? sym.getAmPmStrings(n) : sym.getEras(n);
      // Eras count from BC (0) to AD (1).
      const int i = item == kQzdtnAmStr || item == kQzdtnBcStr ? 0 : 1;
      // The list is owned by `sym`, so the text is copied out here, after checking that the wanted
      // index exists.
      return n > i ? nonEmpty(utf8(list[i])) : std::nullopt;
    }
    // An item and its "Current" twin share a case here and below, since one locale answers for
    // both.
    case kQzdtnDecimal:
    case kQzdtnCurrentDecimal:
      return nonEmpty(symbol(loc, S::kDecimalSeparatorSymbol));
    case kQzdtnGroupsep:
    case kQzdtnCurrentGroupsep:
      return nonEmpty(symbol(loc, S::kGroupingSeparatorSymbol));
    case kQzdtnMondec:
    case kQzdtnCurrentMondec:
      return nonEmpty(symbol(loc, S::kMonetarySeparatorSymbol));
    case kQzdtnMongrp:
    case kQzdtnCurrentMongrp:
      return nonEmpty(symbol(loc, S::kMonetaryGroupingSeparatorSymbol));
    case kQzdtnListsep:
    case kQzdtnCurrentListsep:
      return listSeparator(loc);
    case kQzdtnDebit:
    case kQzdtnCurrentDebit:
      return nonEmpty(symbol(loc, S::kMinusSignSymbol));
    case kQzdtnCredit:
    case kQzdtnCurrentCredit:
      return nonEmpty(symbol(loc, S::kPlusSignSymbol));
    case kQzdtnIntCurrency:
    case kQzdtnCurrentIsoCurrency:
      return nonEmpty(symbol(loc, S::kIntlCurrencySymbol));
    case kQzdtnLocalCurrency:
    case kQzdtnCurrentCurrency:
      return nonEmpty(symbol(loc, S::kCurrencySymbol));
    case kQzdtnCurrentNumericChars:
      // The decimal character comes first and the grouping one second: ".," for US English, ",."
      // for German.
      return nonEmpty(symbol(loc, S::kDecimalSeparatorSymbol) + symbol(loc, S::kGroupingSeparatorSymbol));
    case kQzdtnCurrentMonetaryChars:
      return nonEmpty(symbol(loc, S::kMonetarySeparatorSymbol) + symbol(loc, S::kMonetaryGroupingSeparatorSymbol));
    case kQzdtnLocalDateFmt:
      // This is ICU's own pattern, such as M/d/yy for US English; the default format items below
      // answer with fixed masks that don't depend on the locale.
      return nonEmpty(pattern(loc, true));
    case kQzdtnLocalTimeFmt:
      return nonEmpty(pattern(loc, false));
    case kQzdtnDefaultDateFmt:
    case kQzdtnCurrentDateFmt:
      return std::string(core::DateFormat::kDefaultMask);
    case kQzdtnDefaultTimeFmt:
      return std::string("HH24:MI:SS");
    case kQzdtnLanguage:
    case kQzdtnCurrentDateLanguage:
    case kQzdtnCurrentLanguage: {
      icu::UnicodeString s;
      return nonEmpty(upper(loc.getDisplayLanguage(icu::Locale::getEnglish(), s)));
    }
    case kQzdtnLanguageAbbr:
      return nonEmpty(upper(icu::UnicodeString::fromUTF8(loc.getLanguage())));
    case kQzdtnTerritory:
    case kQzdtnCurrentTerritory: {
      icu::UnicodeString s;
      // A locale without a country, such as plain "de", has an empty display name here and so
      // gives no answer.
      return nonEmpty(upper(loc.getDisplayCountry(icu::Locale::getEnglish(), s)));
    }
    case kQzdtnTerritoryAbbr:
      return nonEmpty(loc.getCountry());
    // The session's character set is UTF-8 whatever the locale.
    case kQzdtnCharacterSet:
    case kQzdtnCurrentCharacterSet:
    case kQzdtnDisplayCharset:
      return std::string("UTF-8");
    // Texts compare by code point: the sort is binary.
    case kQzdtnCurrentSort:
      return std::string("BINARY");
    case kQzdtnCurrentCalendar: {
      std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(loc, st));
      if (U_FAILURE(st)) return std::nullopt;
      return nonEmpty(upper(icu::UnicodeString::fromUTF8(cal->getType())));
    }
    case kQzdtnLocale:
      return nonEmpty(loc.getName());
    case kQzdtnDirection:
      return std::string(loc.isRightToLeft() ? "RIGHT-TO-LEFT" : "LEFT-TO-RIGHT");
    default:
      break;
  }
  // The numeric items answer their number as text.
  if (auto n = scalar(item)) return std::to_string(*n);
  return std::nullopt;
}

// Knows the numeric items only; a text item gives nullopt. It must not fall back on text(), which
// already falls back on this method.
std::optional<std::int32_t> qzdtnlocale::scalar(int item) const {
  const icu::Locale loc = localeOf(name_);
  UErrorCode st = U_ZERO_ERROR;
  switch (item) {
    case kQzdtnNgroups:
      return groupingSize(loc, false);
    case kQzdtnMgrp:
      return groupingSize(loc, true);
    case kQzdtnIntlDecimalPlaces:
    case kQzdtnDecimalPlaces:
      return fractionDigits(loc);
    case kQzdtnInitcapMonth:
      return initialCapital(names(loc, Names::Months));
    case kQzdtnInitcapDay:
      return initialCapital(names(loc, Names::Days));
    case kQzdtnMonthMaxlen:
      return maxLength(names(loc, Names::Months));
    case kQzdtnMonthAbbrMaxlen:
      return maxLength(names(loc, Names::MonthsAbbr));
    case kQzdtnDayMaxlen:
      return maxLength(names(loc, Names::Days));
    case kQzdtnDayAbbrMaxlen:
      return maxLength(names(loc, Names::DaysAbbr));
    case kQzdtnWeekStart:
    case kQzdtnWeekNumCalc: {
      // The status is tested before the calendar is used. ICU counts Sunday as 1, so the week
      // start is shifted by (day + 5) % 7 + 1: Sunday 1 becomes 7, Monday 2 becomes 1, Saturday 7
      // becomes 6.
      std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(loc, st));
      if (U_FAILURE(st)) return std::nullopt;
      // Days count from Monday (1) to Sunday (7), as DAY1 .. DAY7 do.
      if (item == kQzdtnWeekStart) return (static_cast<int>(cal->getFirstDayOfWeek(st)) + 5) % 7 + 1;
      // The fewest days of the new year its first week must hold: 1 makes the week of January 1
      // week one, 4 is the ISO rule.
      return cal->getMinimalDaysInFirstWeek();
    }
    case kQzdtnMeasurement: {
      // 0 metric, 1 US, 2 UK.
      const UMeasurementSystem m = ulocdata_getMeasurementSystem(loc.getName(), &st);
      // The cast passes ICU's enum value through unchanged, so the codes above rest on ICU's
      // numbering.
      return U_FAILURE(st) ? std::nullopt : std::optional<std::int32_t>(static_cast<std::int32_t>(m));
    }
    default:
      return std::nullopt;
  }
}

// Sets only the three facts that depend on the locale; the other members keep their false
// defaults.
qzdtnflags qzdtnlocale::flags() const {
  const icu::Locale loc = localeOf(name_);
  qzdtnflags f;
  // Texts compare by code point in a multibyte set; no linguistic sort,
  // no special casing rules.
  f.rightToLeft = loc.isRightToLeft();
  const std::string country = loc.getCountry();
  // English with no country counts as American, so "en" and "en_US" pass while "en_GB" does not.
  f.american = std::string_view(loc.getLanguage()) == "en" && (country.empty() || country == "US");
  const std::string p = pattern(loc, true);
  // Month-first is read off the pattern's first letter, M or L (ICU's stand-alone month): "M/d/yy"
  // passes, "dd.MM.yy" does not.
  f.americanDate = !p.empty() && (p[0] == 'M' || p[0] == 'L');
  return f;
}

engine::native::NativeTable qzdtnicds() {
  // Reads and checks argument 0 for both lookup rows. When it returns false the error has already
  // been raised, so the caller just returns.
  auto item = [](NativeCall& c, int& out) {
    std::int32_t a = 0;
    if (!c.getInteger(0, a)) {
      // An error already raised while reading the argument is kept; kQzdtnBadAttribute is raised
      // only when there is none.
      if (!c.raised()) c.raise(kQzdtnBadAttribute);
      return false;
    }
    out = qzdtnitem(a);
    if (out == kQzdtnNoItem) {
      c.raise(kQzdtnNoItemRaised);
      return false;
    }
    return true;
  };
  // Makes one native per flag from a pointer to the member. The locale object is built anew on
  // each call, so a changed process default shows at the next call.
  auto flag = [](bool qzdtnflags::*member) {
    return [member](NativeCall& c) {
      if (c.setBoolean(c.resultIndex(), qzdtnlocale().flags().*member)) c.raise(kQzdpkToolError);
    };
  };
  // Position in this list is the row number, so the order has to stay as the header gives it.
  return {
      [item](NativeCall& c) {
        int i = 0;
        if (!item(c, i)) return;
        const auto t = qzdtnlocale().text(i);
        // A valid item number without data in this locale raises kQzdtnNotFound, as distinct from
        // a number outside the package's range, which `item` has already turned away.
        if (!t) return c.raise(kQzdtnNotFound);
        if (c.setText(c.resultIndex(), *t)) c.raise(kQzdpkToolError);
      },
      [item](NativeCall& c) {
        int i = 0;
        if (!item(c, i)) return;
        const auto n = qzdtnlocale().scalar(i);
        // Tests for a missing value, not for zero: 0 is a proper answer, for instance for metric
        // measurement.
        if (!n) return c.raise(kQzdtnNotFound);
        if (c.setNumber(c.resultIndex(), core::Number::fromInt64(*n))) c.raise(kQzdpkToolError);
      },
      flag(&qzdtnflags::linguisticCollate),
      flag(&qzdtnflags::singleByte),
      flag(&qzdtnflags::rightToLeft),
      flag(&qzdtnflags::american),
      flag(&qzdtnflags::americanDate),
      flag(&qzdtnflags::modifiedDateFmt),
      flag(&qzdtnflags::simpleCs),
      flag(&qzdtnflags::linguisticSpecials),
  };
}

}  // namespace qz
