// RAW values as SQL statements hold them: the marker 0xFF 0x00 and then the bytes.
#include "raw_form.h"

#include "db/external.h"
#include "sql_function_args.h"

namespace db::detail {

bool isRawForm(std::span<const unsigned char> stored) {
  return stored.size() >= 2 && stored[0] == kRawMarker[0] && stored[1] == kRawMarker[1];
}

Bytes rawForm(std::span<const unsigned char> bytes) {
  Bytes out;
  out.reserve(bytes.size() + 2);
  out.assign(std::begin(kRawMarker), std::end(kRawMarker));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::span<const unsigned char> rawPayload(std::span<const unsigned char> stored) {
  return isRawForm(stored) ? stored.subspan(2) : stored;
}

void resultRaw(sqlite3_context* ctx, std::span<const unsigned char> bytes) {
  const Bytes b = rawForm(bytes);
  sqlite3_result_blob64(ctx, b.data(), b.size(), SQLITE_TRANSIENT);
}

Status hexBytes(std::string_view text, Bytes& out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  std::size_t i = 0;
  if (text.size() % 2) {
    const int d = digit(text[0]);
    if (d < 0) return fail(err::kInvalidHex);
    out.push_back(static_cast<unsigned char>(d));
    i = 1;
  }
  for (; i < text.size(); i += 2) {
    const int h = digit(text[i]), l = digit(text[i + 1]);
    if (h < 0 || l < 0) return fail(err::kInvalidHex);
    out.push_back(static_cast<unsigned char>(h * 16 + l));
  }
  return {};
}

namespace {

std::span<const unsigned char> blobOf(sqlite3_value* v) {
  return {static_cast<const unsigned char*>(sqlite3_value_blob(v)),
          static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

}  // namespace

bool isRawValue(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_BLOB && isRawForm(blobOf(v)); }

Status rawOperand(sqlite3_value* v, Bytes& out) {
  if (isRawValue(v)) {
    const auto payload = rawPayload(blobOf(v));
    out.assign(payload.begin(), payload.end());
    return {};
  }
  if (sqlite3_value_type(v) == SQLITE_BLOB) {
    const auto b = blobOf(v);
    out.assign(b.begin(), b.end());
    return {};
  }
  const auto* text = sqlite3_value_text(v);
  return hexBytes(text ? std::string_view(reinterpret_cast<const char*>(text),
                                          static_cast<std::size_t>(sqlite3_value_bytes(v)))
                       : std::string_view(),
                  out);
}

namespace {

bool rawArg(sqlite3_value* v) { return isRawValue(v); }

// HV_RAW_VALUE(x): a value for a RAW column. RAW stays as it is, text is read
// as hexadecimal (the implicit conversion); anything else stays as it is
// for the column's check to refuse.
void fnRawValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, v[0]);
  Bytes bytes;
  if (Status st = hexBytes(textArg(v[0]), bytes); !st) return resultFailure(ctx, st);
  resultRaw(ctx, bytes);
}

// HV_RAW_OK(x): NULL or a RAW value (the check of RAW columns).
void fnRawOk(sqlite3_context* ctx, int, sqlite3_value** v) {
  sqlite3_result_int(ctx, isNullArg(v[0]) || rawArg(v[0]) ? 1 : 0);
}

// HV_RAW_LENGTH(x): the bytes of a RAW value; of anything else what the
// storage's length() gives.
void fnRawLength(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (rawArg(v[0])) return sqlite3_result_int64(ctx, sqlite3_value_bytes(v[0]) - 2);
  switch (sqlite3_value_type(v[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_BLOB: return sqlite3_result_int64(ctx, sqlite3_value_bytes(v[0]));
    default: return sqlite3_result_int64(ctx, static_cast<std::int64_t>(charCount(textArg(v[0]))));
  }
}

// HV_RAW_UPGRADE(x): a value a RAW column held before the marked form: bytes
// as they are, hexadecimal text as its bytes, other text as its own bytes
// (so nothing is lost).
void fnRawUpgrade(sqlite3_context* ctx, int, sqlite3_value** v) {
  switch (sqlite3_value_type(v[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_BLOB: return resultRaw(ctx, blobOf(v[0]));
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
      const std::string_view text(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v[0])));
      Bytes bytes;
      if (!hexBytes(text, bytes)) bytes.assign(text.begin(), text.end());
      resultRaw(ctx, bytes);
    }
  }
}

// HV_CAST_RAW(x, n): x as a RAW of at most n bytes (any length when n is
// NULL); text and other values through their characters, read as hexadecimal.
void fnCastRaw(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  Bytes bytes;
  if (rawArg(v[0])) {
    const auto b = rawPayload(blobOf(v[0]));
    bytes.assign(b.begin(), b.end());
  } else if (Status st = hexBytes(textArg(v[0]), bytes); !st) {
    return resultFailure(ctx, st);
  }
  if (!isNullArg(v[1]) && static_cast<std::int64_t>(bytes.size()) > intArg(v[1]))
    return resultFailure(ctx, Status{6502, "numeric or value error: raw variable length too long"});
  resultRaw(ctx, bytes);
}

}  // namespace

void registerRawFunctions(Connection& c) {
  struct Fn {
    const char* name;
    SqlFunction f;
  };
  static constexpr Fn kFns[] = {{"HV_RAW_VALUE", fnRawValue},
                                {"HV_RAW_OK", fnRawOk},
                                {"HV_RAW_LENGTH", fnRawLength},
                                {"HV_RAW_UPGRADE", fnRawUpgrade}};
  // Innocuous and deterministic: the tables' checks call them.
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;
  for (const Fn& f : kFns)
    sqlite3_create_function_v2(c.db(), f.name, 1, flags, &c, f.f, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(c.db(), "HV_CAST_RAW", 2, flags, &c, fnCastRaw, nullptr, nullptr, nullptr);
}

}  // namespace db::detail
