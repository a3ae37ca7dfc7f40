// The session's host variables as running code reads and writes them (:NAME in a block or unit).
#include "units/qzpbvvalues.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/env.h"
#include "core/date.h"
#include "core/number.h"
#include "engine/value.h"
#include "nls/standard_text.h"
#include "units/qzpbv.h"
#include "units/qzpcbbind.h"

namespace qz {

namespace {

// Converts between the engine's values and the external bytes of host variables. Both get and set
// first turn the name into a number and its information through numbered, then pick the conversion
// by the variable's datatype; qzpcbread supplies the bytes and qzpcbwrite stores them. NULL
// travels as a negative indicator and skips the conversion in both directions. The result is 0 or
// one of two codes: one for a variable that cannot be found or read, the other for a value that
// cannot be converted or stored.
constexpr int kNoVariable = 6501;  // a name the session no longer has
constexpr int kDoesNotFit = 6502;

// The high half of each byte comes first: the bytes 0x0A 0xFF become 0AFF.
std::string hexOf(const std::uint8_t* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
  }
  return out;
}

// Stores bytes as the variable's value through the session's vector; false
// when they do not fit.
bool store(common::Env& env, qzpcx& cx, std::uint32_t number, const qzpcbinfo& info, const void* bytes,
           std::size_t n) {
  // A negative size counts as 0. Cast directly, it would become a huge unsigned number and let a
  // value of almost any length through.
  if (n > static_cast<std::size_t>(std::max<std::int32_t>(info.size, 0))) return false;
  return qzpcbwrite(env, cx, number, {static_cast<const std::uint8_t*>(bytes), n}, 0) == 0;
}

}  // namespace

bool qzpbvvalues::numbered(std::string_view name, std::uint32_t& number, qzpcbinfo& info) {
  if (qzpcbref(env_, cx_, name, number) != 0) return false;
  qzpcbbindinfo(env_, cx_, number, info);
  return true;
}

int qzpbvvalues::get(std::string_view name, engine::vm::Value& out) {
  // What the callbacks push on the way is theirs to report, not the run's.
  common::ErrorFrame quiet(env_.errors());
  std::uint32_t number = 0;
  qzpcbinfo info;
  qzpcbbuffer buffer;
  if (!numbered(name, number, info) || !qzpcbread(env_, cx_, number, buffer)) return kNoVariable;
  const std::uint8_t* data = buffer.data;
  // A missing or negative length counts as 0, for the same reason as the size in store.
  const auto n = static_cast<std::size_t>(std::max<std::int16_t>(buffer.length ? *buffer.length : 0, 0));
  // Tested before the conversion, so bytes left in the buffer of a NULL variable are never
  // decoded.
  if ((buffer.indicator && *buffer.indicator < 0) || !data) {
    out = engine::vm::Value::null();
    return 0;
  }
  switch (info.datatype) {
    case kQzpbvNumber: {
      auto num = core::Number::fromPrefixedBytes({data, n});
      if (!num.ok()) return kDoesNotFit;
      out = engine::vm::Value::number(num.value());
      return 0;
    }
    case kQzpbvDate: {
      // A length of 0 is read as the full 7 bytes and a longer one is cut to 7; a length of 5
      // stays 5 and is left to fromBytes to judge.
      auto d = core::Date::fromBytes({data, std::min<std::size_t>(n ? n : 7, 7)});
      if (!d.ok()) return kDoesNotFit;
      out = engine::vm::Value::ofDate(d.value());
      return 0;
    }
    case kQzpbvRaw: out = engine::vm::Value::text(hexOf(data, n)); return 0;
    default:
      out = engine::vm::Value::text(std::string_view(reinterpret_cast<const char*>(data), n));
      return 0;
  }
}

int qzpbvvalues::set(std::string_view name, const engine::vm::Value& value) {
  common::ErrorFrame quiet(env_.errors());
  std::uint32_t number = 0;
  qzpcbinfo info;
  if (!numbered(name, number, info)) return kNoVariable;
  // NULL is written as no bytes with indicator -1, whatever the datatype, so no size check
  // applies.
  if (value.isNull()) return qzpcbwrite(env_, cx_, number, {}, -1) == 0 ? 0 : kDoesNotFit;
  switch (info.datatype) {
    case kQzpbvNumber: {
      core::Number num;
      if (engine::vm::toNumber(value, num) != 0) return kDoesNotFit;
      const core::NumberBytes b = num.toPrefixedBytes();
      return store(env_, cx_, number, info, b.bytes().data(), b.bytes().size()) ? 0 : kDoesNotFit;
    }
    case kQzpbvDate: {
      // The conversion works in place, so it gets a copy and the caller's value stays as it was.
      engine::vm::Value d = value;
      if (engine::vm::toDateValue(d) != 0) return kDoesNotFit;
      const auto bytes = d.date.toBytes();
      return store(env_, cx_, number, info, bytes.data(), bytes.size()) ? 0 : kDoesNotFit;
    }
    case kQzpbvRaw: {
      // The engine holds RAW as even-length upper-case hexadecimal.
      auto hex = nls::hexToRaw(engine::vm::toText(value));
      if (!hex) return kDoesNotFit;
      // Works only for 0-9 and upper-case A-F. The pair 1F gives 1 * 16 + 15 = 31.
      auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
      std::string bytes;
      for (std::size_t i = 0; i + 1 < hex->size(); i += 2)
        bytes += static_cast<char>(digit((*hex)[i]) * 16 + digit((*hex)[i + 1]));
      return store(env_, cx_, number, info, bytes.data(), bytes.size()) ? 0 : kDoesNotFit;
    }
    default: {
      // Text longer than the variable's size is refused by store, not cut.
      const std::string text = engine::vm::toText(value);
      return store(env_, cx_, number, info, text.data(), text.size()) ? 0 : kDoesNotFit;
    }
  }
}

}  // namespace qz
