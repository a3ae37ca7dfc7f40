// Long arithmetic chains: HV_TERMS(x, ...) gathers operands into a list,
// HV_TERM_LISTS(list, ...) joins lists, and HV_CHAIN('ops', list) applies
// the operators (+ - * /) to the list's operands left to right, exactly as
// the nested HV_ADD/HV_SUB/HV_MUL/HV_DIV calls of a short chain would. The
// rewriting uses them where a chain is too long for the storage's parser to
// take as nested calls.
#include <cstdint>
#include <optional>
#include <span>

#include "short_number.h"
#include "sql_arithmetic.h"
#include "sql_function_args.h"
#include "sql_functions.h"

namespace db::detail {

namespace {

// An operand as the arithmetic sees it: what a list carries for each.
struct Operand {
  enum class Kind : unsigned char { Null = 'N', Bad = 'X', Date = 'D', Number = 'M' };
  Kind kind = Kind::Null;
  core::Number number;
  core::Date date;
};

// As HV_ADD and the others read an argument: NULL, a date written as text,
// a number, or neither.
Operand classify(sqlite3_value* v) {
  Operand o;
  if (isNullArg(v)) return o;
  if (sqlite3_value_type(v) == SQLITE_TEXT && parseDateText(textArg(v), o.date)) {
    o.kind = Operand::Kind::Date;
    return o;
  }
  o.kind = numberArg(v, o.number) ? Operand::Kind::Number : Operand::Kind::Bad;
  return o;
}

void put(std::string& out, const Operand& o) {
  out += static_cast<char>(o.kind);
  if (o.kind == Operand::Kind::Date) {
    for (std::uint8_t b : o.date.toBytes()) out += static_cast<char>(b);
  } else if (o.kind == Operand::Kind::Number) {
    const core::NumberBytes b = numberBytes(o.number);
    out += static_cast<char>(b.size);
    out.append(reinterpret_cast<const char*>(b.data.data()), static_cast<std::size_t>(b.size));
  }
}

// The next operand of a list; nothing when the bytes are no list of ours.
std::optional<Operand> take(std::span<const std::uint8_t>& in) {
  if (in.empty()) return std::nullopt;
  Operand o;
  o.kind = static_cast<Operand::Kind>(in[0]);
  in = in.subspan(1);
  switch (o.kind) {
    case Operand::Kind::Null:
    case Operand::Kind::Bad: return o;
    case Operand::Kind::Date: {
      if (in.size() < 7) return std::nullopt;
      auto d = core::Date::fromBytes(in.first(7));
      if (!d) return std::nullopt;
      o.date = d.value();
      in = in.subspan(7);
      return o;
    }
    case Operand::Kind::Number: {
      if (in.empty() || in.size() < 1u + in[0]) return std::nullopt;
      auto n = core::Number::fromBytes(in.subspan(1, in[0]));
      if (!n) return std::nullopt;
      o.number = n.value();
      in = in.subspan(1u + in[0]);
      return o;
    }
  }
  return std::nullopt;
}

void fnTerms(sqlite3_context* ctx, int argc, sqlite3_value** v) {
  std::string out;
  for (int k = 0; k < argc; ++k) put(out, classify(v[k]));
  sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
}

void fnTermLists(sqlite3_context* ctx, int argc, sqlite3_value** v) {
  std::string out;
  for (int k = 0; k < argc; ++k) {
    if (sqlite3_value_type(v[k]) != SQLITE_BLOB) return resultError(ctx, "HV_TERM_LISTS takes lists of terms");
    out.append(static_cast<const char*>(sqlite3_value_blob(v[k])), static_cast<std::size_t>(sqlite3_value_bytes(v[k])));
  }
  sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
}

// One step, as HV_ADD, HV_SUB, HV_MUL or HV_DIV takes it: NULL either side
// gives NULL; a date plus or minus days is a date, a date less a date is
// days; anything else must be two numbers.
core::Status step(char op, Operand& acc, const Operand& b) {
  using K = Operand::Kind;
  if (acc.kind == K::Null || b.kind == K::Null) {
    acc.kind = K::Null;
    return core::Status::Ok;
  }
  if (op == '+' || op == '-') {
    const Operand* date = acc.kind == K::Date ? &acc : op == '+' && b.kind == K::Date ? &b : nullptr;
    if (date) {
      const Operand& other = date == &acc ? b : acc;
      if (op == '-' && b.kind == K::Date) {
        acc.number = acc.date.daysSince(b.date);
        acc.kind = K::Number;
        return core::Status::Ok;
      }
      if (other.kind != K::Number) return core::Status::BadNumberText;
      auto r = date->date.addDays(op == '-' ? other.number.negate() : other.number);
      if (!r) return core::Status::Overflow;
      acc.date = r.value();
      acc.kind = K::Date;
      return core::Status::Ok;
    }
  }
  if (acc.kind != K::Number || b.kind != K::Number) return core::Status::BadNumberText;
  auto r = op == '+' ? acc.number.add(b.number)
           : op == '-' ? acc.number.sub(b.number)
           : op == '*' ? acc.number.mul(b.number) : acc.number.div(b.number);
  if (!r) return r.status();
  acc.number = r.value();
  return core::Status::Ok;
}

void fnChain(sqlite3_context* ctx, int, sqlite3_value** v) {
  const std::string ops = textArg(v[0]);
  if (sqlite3_value_type(v[1]) != SQLITE_BLOB) return resultError(ctx, "HV_CHAIN takes a list of terms");
  std::span<const std::uint8_t> in(static_cast<const std::uint8_t*>(sqlite3_value_blob(v[1])),
                                   static_cast<std::size_t>(sqlite3_value_bytes(v[1])));
  auto acc = take(in);
  if (!acc) return resultError(ctx, "HV_CHAIN takes a list of terms");
  for (char op : ops) {
    auto next = take(in);
    if (!next || (op != '+' && op != '-' && op != '*' && op != '/'))
      return resultError(ctx, "HV_CHAIN takes one operator less than terms");
    if (core::Status s = step(op, *acc, *next); s != core::Status::Ok)
      return resultFailure(ctx, numberFailure(s));
  }
  if (!in.empty()) return resultError(ctx, "HV_CHAIN takes one operator less than terms");
  switch (acc->kind) {
    case Operand::Kind::Date: return resultText(ctx, dateText(acc->date));
    case Operand::Kind::Number: return resultNumber(ctx, acc->number);
    case Operand::Kind::Bad:  // a lone operand is given back only by a chain of one
      return resultFailure(ctx, numberFailure(core::Status::BadNumberText));
    case Operand::Kind::Null: break;
  }
  sqlite3_result_null(ctx);
}

}  // namespace

void registerChains(Connection& c) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;
  sqlite3_create_function_v2(c.db(), "HV_TERMS", -1, flags, &c, fnTerms, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(c.db(), "HV_TERM_LISTS", -1, flags, &c, fnTermLists, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(c.db(), "HV_CHAIN", 2, flags, &c, fnChain, nullptr, nullptr, nullptr);
}

}  // namespace db::detail
