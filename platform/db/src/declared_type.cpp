// Declared column types as the storage keeps them.
#include "declared_type.h"

#include <cstdint>

#include "connection.h"
#include "raw_form.h"

namespace db::detail {

// Translates between the type text a column is declared with and what callers need: a name with up
// to two numbers, an external type code, or the owner and name of a user type. Parsing cuts the
// text at the parenthesis and drops the affinity word from the name, and numberShape works on that
// result. User types travel as hexadecimal inside the type name and are recognised by their
// prefix.
DeclaredType parseDeclared(std::string_view decl) {
  DeclaredType t;
  const auto open = decl.find('(');
  std::string_view base = decl.substr(0, open);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  t.name = asciiUpper(base);
  t.name = dialectTypeName(t.name);
  if (open == std::string_view::npos) return t;
  std::int64_t numbers[2] = {0, 0};
  bool negative[2] = {false, false};
  int count = 0;
  bool digits = false;
  for (std::size_t i = open + 1; i < decl.size() && count < 2; ++i) {
    const char c = decl[i];
    if (c >= '0' && c <= '9') {
      numbers[count] = numbers[count] * 10 + (c - '0');
      digits = true;
      // Checked after each digit, so the sum cannot overflow and later casts to int fit; returning
      // here leaves both numbers NULL.
      if (numbers[count] > 1000000000) return t;
    } else if (c == '-' && !digits) {
      negative[count] = true;  // NUMBER(p,-s): a scale left of the point
    } else if (c == ',' || c == ')') {
      // A number counts only once digits were seen, and clearing the flag lets a minus open the
      // next one: "NUMBER(5,-2)" gives 5 and -2.
      if (digits) ++count;
      digits = false;
      if (c == ')') break;
    }
  }
  if (count > 0) t.first = negative[0] ? -numbers[0] : numbers[0];
  if (count > 1) t.second = negative[1] ? -numbers[1] : numbers[1];
  return t;
}

std::string dialectTypeName(std::string_view storageName) {
  std::string name = asciiUpper(storageName);
  // The leading space and the size test keep a bare "BLOB" or "TEXT" whole, while "RAW BLOB"
  // becomes "RAW".
  for (std::string_view affinity : {" TEXT", " BLOB"})
    if (name.size() > affinity.size() && name.ends_with(affinity)) {
      name.resize(name.size() - affinity.size());
      break;
    }
  return name;
}

namespace {

constexpr std::string_view kObjectPrefix = "HVOBJ_";

// A stored name as one storage word: its bytes in hexadecimal, and back.
std::string hexOf(std::string_view text) { return toText(Value{Bytes(text.begin(), text.end())}); }

bool fromHex(std::string_view hex, std::string& out) {
  Bytes bytes;
  if (hex.empty() || hex.size() % 2 || !hexBytes(hex, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

std::string objectColumnType(std::string_view owner, std::string_view name) {
  return std::string(kObjectPrefix) + hexOf(owner) + "_" + hexOf(name) + " BLOB";
}

bool objectColumnOf(std::string_view decl, std::string& owner, std::string& name) {
  if (!decl.starts_with(kObjectPrefix)) return false;
  decl.remove_prefix(kObjectPrefix.size());
  if (decl.ends_with(" BLOB")) decl.remove_suffix(5);
  // Hexadecimal has no underscore, so the first one ends the owner. The owner may already be
  // overwritten when the name fails to decode, so use the outputs only on true.
  const auto sep = decl.find('_');
  return sep != std::string_view::npos && fromHex(decl.substr(0, sep), owner) &&
         fromHex(decl.substr(sep + 1), name);
}

int externalTypeOf(std::string_view declared) {
  // A user type's value is read as its constructor text.
  if (declared.starts_with(kObjectPrefix)) return type::kVarchar2;
  const auto open = declared.find('(');
  // Without dropping the affinity word, "DATE TEXT" would match TEXT below before DATE is tried.
  const std::string d =
      dialectTypeName(declared.substr(0, open)) +
      std::string(open == std::string_view::npos ? std::string_view{} : declared.substr(open));
  auto has = [&](std::string_view part) { return d.find(part) != std::string::npos; };
  if (d.empty()) return type::kVarchar2;
  if (d.starts_with("NUMBER")) return type::kNumber;
  // Order matters from here: CHAR at the start is fixed length, while VARCHAR2 falls through to
  // the later CHAR test, and LONG RAW must precede both LONG and RAW.
  if (d.starts_with("CHAR") || d.starts_with("NCHAR")) return type::kChar;
  if (has("LONG RAW")) return type::kLongRaw;
  if (has("LONG")) return type::kLong;
  if (has("CHAR") || has("TEXT") || has("CLOB")) return type::kVarchar2;
  if (has("DATE")) return type::kDate;
  if (has("RAW") || has("BLOB")) return type::kRaw;
  if (has("ROWID")) return type::kRowid;
  if (has("NUM") || has("INT") || has("DEC") || has("REAL") || has("FLOA") || has("DOUB"))
    return type::kNumber;
  return type::kVarchar2;
}

void numberShape(const DeclaredType& t, int& precision, int& scale) {
  // A NULL number yields a null pointer here, which selects the defaults below.
  const auto* p = std::get_if<std::int64_t>(&t.first);
  const auto* s = std::get_if<std::int64_t>(&t.second);
  if (t.name == "FLOAT" || t.name == "REAL" || t.name == "DOUBLE PRECISION") {
    precision = p ? static_cast<int>(*p) : t.name == "REAL" ? 63 : 126;
    scale = kBinaryFloatScale;
    return;
  }
  precision = p ? static_cast<int>(*p) : 0;
  scale = s ? static_cast<int>(*s) : 0;
}

}  // namespace db::detail
