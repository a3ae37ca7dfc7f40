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

namespace qz {

namespace {

constexpr int kNoVariable = 6501;  // a name the session no longer has
constexpr int kDoesNotFit = 6502;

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

// Stores bytes as the variable's value; false when they do not fit.
bool store(qzpbv& v, const void* bytes, std::size_t n) {
  if (n > static_cast<std::size_t>(std::max<std::int16_t>(v.size, 0))) return false;
  std::uint8_t* dst = v.data();
  if (!dst) return false;
  if (n) std::memcpy(dst, bytes, n);
  // The own CHAR buffer keeps room for a closing NUL.
  if (v.datatype == kQzpbvChar && (!v.outside || n < static_cast<std::size_t>(v.size))) dst[n] = 0;
  v.length = static_cast<std::int16_t>(n);
  v.indicator = 0;
  return true;
}

}  // namespace

qzpbv* qzpbvvalues::named(std::string_view name) {
  std::uint32_t number = 0;
  return qzpbvfind(env_, &cx_, name, number);
}

int qzpbvvalues::get(std::string_view name, engine::vm::Value& out) {
  qzpbv* v = named(name);
  if (!v) return kNoVariable;
  const std::uint8_t* data = v->data();
  const auto n = static_cast<std::size_t>(std::max<std::int16_t>(v->length, 0));
  if (v->indicator < 0 || !data) {
    out = engine::vm::Value::null();
    return 0;
  }
  switch (v->datatype) {
    case kQzpbvNumber: {
      auto num = core::Number::fromPrefixedBytes({data, n});
      if (!num.ok()) return kDoesNotFit;
      out = engine::vm::Value::number(num.value());
      return 0;
    }
    case kQzpbvDate: {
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
  qzpbv* v = named(name);
  if (!v) return kNoVariable;
  if (value.isNull()) {
    v->indicator = -1;
    v->length = 0;
    return 0;
  }
  switch (v->datatype) {
    case kQzpbvNumber: {
      core::Number num;
      if (engine::vm::toNumber(value, num) != 0) return kDoesNotFit;
      const core::NumberBytes b = num.toPrefixedBytes();
      return store(*v, b.bytes().data(), b.bytes().size()) ? 0 : kDoesNotFit;
    }
    case kQzpbvDate: {
      engine::vm::Value d = value;
      if (engine::vm::toDateValue(d) != 0) return kDoesNotFit;
      const auto bytes = d.date.toBytes();
      return store(*v, bytes.data(), bytes.size()) ? 0 : kDoesNotFit;
    }
    case kQzpbvRaw: {
      // The engine holds RAW as even-length upper-case hexadecimal.
      auto hex = nls::hexToRaw(engine::vm::toText(value));
      if (!hex) return kDoesNotFit;
      auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
      std::string bytes;
      for (std::size_t i = 0; i + 1 < hex->size(); i += 2)
        bytes += static_cast<char>(digit((*hex)[i]) * 16 + digit((*hex)[i + 1]));
      return store(*v, bytes.data(), bytes.size()) ? 0 : kDoesNotFit;
    }
    default: {
      const std::string text = engine::vm::toText(value);
      return store(*v, text.data(), text.size()) ? 0 : kDoesNotFit;
    }
  }
}

}  // namespace qz
