// Host variables: bind variables that live in the session rather than in a
// program unit. Each is named to the engine by its number, its 1-based place
// in the session's host-variable list; destroying one empties its place, so
// the numbers of the others never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "foundation/qzpcx.h"

namespace common { class Env; }

namespace qz {

// External datatypes.
enum : std::uint32_t { kQzpbvChar = 1, kQzpbvNumber = 2, kQzpbvDate = 12, kQzpbvRaw = 23 };

class qzpbv {
 public:
  std::string name;
  std::uint32_t datatype = kQzpbvNumber;
  std::vector<std::uint8_t> buffer;
  // A buffer set from outside: the variable only points at it.
  std::uint8_t* outside = nullptr;
  std::optional<std::string> second;
  std::int16_t indicator = -1;
  std::int16_t size = 0;
  std::int16_t length = 0;
  std::uint32_t mode = 3;
  std::uint16_t status = 0;
  std::uint16_t attr1 = 0, attr2 = 0;

  std::uint8_t* data() { return outside ? outside : buffer.data(); }
};

enum : std::uint32_t {
  kQzpbvName = 0x1, kQzpbvNameLength = 0x2, kQzpbvType = 0x4, kQzpbvBuffer = 0x8,
  kQzpbvSecond = 0x10, kQzpbvSecondLength = 0x20, kQzpbvIndicator = 0x40,
  kQzpbvIndicatorAddress = 0x80, kQzpbvSize = 0x100, kQzpbvLength = 0x200, kQzpbvMode = 0x400,
  kQzpbvValue = 0x800, kQzpbvStatus = 0x1000, kQzpbvStatusAddress = 0x2000, kQzpbvAttr1 = 0x4000,
  kQzpbvAttr2 = 0x8000,
};

struct qzpbvattrs {
  std::uint32_t mask = 0;
  qzpcxtext name;
  std::uint32_t datatype = 0;
  std::uint8_t* buffer = nullptr;
  qzpcxtext second;
  std::int16_t indicator = 0;
  std::int16_t* indicatorAddress = nullptr;
  std::int16_t size = 0;
  std::int16_t length = 0;
  std::uint32_t mode = 0;
  std::uint16_t status = 0;
  std::uint16_t* statusAddress = nullptr;
  std::uint16_t attr1 = 0, attr2 = 0;
};

// The new variable (owned by the session's list) and its number, or null.
qzpbv* qzpbvcreate(common::Env& env, qzpcx* cx, const qzpbvattrs& attrs, std::uint32_t& number);
common::MsgCode qzpbvget(common::Env& env, qzpbv& var, qzpbvattrs& attrs);
common::MsgCode qzpbvset(common::Env& env, qzpbv& var, const qzpbvattrs& attrs);
// Empties the variable's place and invalidates the units that use it.
common::MsgCode qzpbvdestroy(common::Env& env, qzpcx* cx, qzpbv* var);
qzpbv* qzpbvlookup(common::Env& env, qzpcx* cx, std::int64_t number);
qzpbv* qzpbvfind(common::Env& env, qzpcx* cx, std::string_view name, std::uint32_t& number);

inline constexpr common::MsgCode kQzpbvBadType = common::msgcode("qzpbv", 1);
inline constexpr common::MsgCode kQzpbvExists = common::msgcode("qzpbv", 2);

}  // namespace qz
