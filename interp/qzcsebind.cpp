// The session's host variables bound into a query typed at the prompt.
#include "interp/qzcsebind.h"

#include <algorithm>

#include "common/env.h"
#include "common/msgcode.h"
#include "units/qzpbv.h"

namespace qz {

namespace {

constexpr common::MsgCode kNoHostVariable = common::msgcode("qzcse", 7);

// A NUMBER variable keeps its length byte first.
int externalType(std::uint32_t datatype) {
  switch (datatype) {
    case kQzpbvNumber: return db::type::kVarNum;
    case kQzpbvDate: return db::type::kDate;
    case kQzpbvRaw: return db::type::kRaw;
    default: return db::type::kVarchar2;
  }
}

}  // namespace

// Entry i of the result belongs to placeholder i, and callers bind by that index. The first
// unknown name ends the search, so a partial list is never returned.
std::optional<std::vector<qzpbv*>> qzcsehosts(common::Env& env, qzpcx& cx, const std::vector<std::string>& names) {
  std::vector<qzpbv*> out;
  for (const std::string& name : names) {
    std::uint32_t number = 0;
    qzpbv* v = qzpbvfind(env, &cx, name, number);
    if (!v) {
      env.errors().push(kNoHostVariable, {name});
      return std::nullopt;
    }
    out.push_back(v);
  }
  return out;
}

// An empty result lets both runners skip the second prepare.
db::BindTypes qzcsedatebinds(const std::vector<std::string>& names, const std::vector<qzpbv*>& hosts) {
  db::BindTypes types;
  for (std::size_t i = 0; i < names.size() && i < hosts.size(); ++i)
    if (hosts[i]->datatype == kQzpbvDate) types.emplace(names[i], db::type::kDate);
  return types;
}

db::ValueBuffer qzcsebuffer(qzpbv& var) {
  std::uint8_t* data = var.data();
  // A variable without data, or with a negative length, gives an empty span. Without the clamp a
  // length of -1 would turn into a huge size_t.
  const auto n = data ? static_cast<std::size_t>(std::max<std::int16_t>(var.length, 0)) : 0;
  db::ValueBuffer b;
  b.data = std::span<unsigned char>(data, n);
  b.type = externalType(var.datatype);
  // The buffer points into the variable, so the variable must outlive every read through it.
  b.indicator = &var.indicator;
  b.direction = db::BindDirection::In;
  return b;
}

}  // namespace qz
