// The engine's host-variable calls as the session's callback vector answers them.
#include "units/qzpcbbind.h"

#include <limits>

#include "common/env.h"
#include "foundation/qzpcx.h"

namespace qz {

// Asks the session's callback vector on the engine's behalf and turns an absent vector, an empty
// slot or a nonzero answer into a fixed fallback. Each call tests the vector, then the slot,
// before it calls.
int qzpcbref(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t& number) {
  if (!cx.callbacks || !cx.callbacks->bvref || cx.callbacks->bvref(env, cx, name, number) != 0) {
    number = 0;
    return kQzpcbRefFailed;
  }
  return 0;
}

bool qzpcbbindinfo(common::Env& env, qzpcx& cx, std::uint32_t number, qzpcbinfo& info) {
  const int before = env.errors().count();
  if (cx.callbacks && cx.callbacks->bvinfo && cx.callbacks->bvinfo(env, cx, number, info) == 0) return true;
  info = {};
  info.datatype = kQzpcbNoDatatype;
  // Pops only when the count grew. An empty slot pushes nothing, and popping then would remove an
  // earlier, unrelated error.
  if (env.errors().count() > before) env.errors().pop();
  return false;
}

bool qzpcbread(common::Env& env, qzpcx& cx, std::uint32_t number, qzpcbbuffer& out) {
  if (cx.callbacks && cx.callbacks->bvget && cx.callbacks->bvget(env, cx, number, out) == 0) return true;
  out.data = nullptr;
  out.length = nullptr;
  return false;
}

int qzpcbwrite(common::Env& env, qzpcx& cx, std::uint32_t number, std::span<const std::uint8_t> value,
               std::int16_t indicator) {
  if (!cx.callbacks || !cx.callbacks->bvset) return 1;
  if (indicator == -1) value = {};
  else if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return 1;
  std::int32_t result = 0;
  if (cx.callbacks->bvset(env, cx, number, value, indicator, result) != 0) return 1;
  return result;
}

}  // namespace qz
