// Conversions between the dictionary's names for stored-unit kinds.
#include "dbobjects/qzddekind.h"

#include <cctype>

namespace qz {

namespace {

// Translates between the catalogue's object-type numbers, its object-type words and the model's
// kind bits, and turns trigger texts into codes and event codes back into a clause. The kind
// conversions scan one constant table, so a row added there reaches each of them, while the
// trigger texts have small tables of their own. An unknown input gives a fixed value, not an
// error.
struct KindRow {
  std::string_view word;
  std::int32_t number;
  std::uint32_t kind;
};

// The kinds of stored units in the order the dictionary words are tried.
constexpr KindRow kKinds[] = {
    {"PROCEDURE", 7, 0xC0},   {"FUNCTION", 8, 0x30},     {"PACKAGE", 9, 0x4},
    {"PACKAGE BODY", 11, 0x8}, {"TYPE", 13, 0x400},       {"TYPE BODY", 14, 0x800},
    {"JAVA SOURCE", 28, 0x2000}, {"JAVA CLASS", 29, 0x1000},
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The first match wins and 0 stands for no match, so no table entry may use 0 as its code.
template <std::size_t N>
int lookup(const std::pair<std::string_view, int> (&table)[N], std::string_view text) {
  for (const auto& [word, code] : table) {
    if (sameIgnoringCase(word, text)) return code;
  }
  return 0;
}

}  // namespace

std::uint32_t qzddeobjkind(std::int32_t number) {
  for (const KindRow& r : kKinds) {
    if (r.number == number) return r.kind;
  }
  return 1;
}

std::int32_t qzddeobjnum(std::uint32_t kind) {
  // The single bits 0x80 and 0x20 also give 7 and 8, which lets a caller walk a mask bit by bit.
  // 0x40 and 0x10 alone give 0, so the two bits of 0xC0 yield 7 just once.
  if (kind == 0x80) return 7;
  if (kind == 0x20) return 8;
  for (const KindRow& r : kKinds) {
    if (r.kind == kind) return r.number;
  }
  return 0;
}

std::uint32_t qzddetypecode(std::string_view word) {
  for (const KindRow& r : kKinds) {
    if (r.word == word) return r.kind;
  }
  return 1;
}

std::string_view qzddetypeword(std::uint32_t kind) {
  for (const KindRow& r : kKinds) {
    // The whole value must match: 0xC0 gives PROCEDURE, but 0x80 alone gives an empty text, unlike
    // in qzddeobjnum.
    if (r.kind == kind) return r.word;
  }
  return {};
}

int qzddetconstant(std::string_view type) {
  static const std::pair<std::string_view, int> kTypes[] = {
      {"BEFORE STATEMENT", 1}, {"BEFORE EACH ROW", 9}, {"AFTER STATEMENT", 2},
      {"AFTER EACH ROW", 10},  {"INSTEAD OF", 4},
  };
  return lookup(kTypes, type);
}

int qzddegconstant(std::string_view event) {
  static const std::pair<std::string_view, int> kEvents[] = {
      {"INSERT", 1},           {"UPDATE", 2},           {"DELETE", 4},
      {"INSERT OR UPDATE", 3}, {"INSERT OR DELETE", 5}, {"UPDATE OR DELETE", 6},
      {"INSERT OR UPDATE OR DELETE", 7},
  };
  return lookup(kEvents, event);
}

bool qzddeenabled(std::string_view status) { return sameIgnoringCase(status, "ENABLED"); }

std::string_view qzddegstring(int events) {
  // A definition lists DELETE before UPDATE (the dictionary the other way).
  switch (events) {
    case 1: return "INSERT";
    case 2: return "UPDATE";
    case 4: return "DELETE";
    case 3: return "INSERT OR UPDATE";
    case 5: return "INSERT OR DELETE";
    case 6: return "DELETE OR UPDATE";
    case 7: return "INSERT OR DELETE OR UPDATE";
    default: return {};
  }
}

}  // namespace qz
