// Bind references: the host variables a unit's compiled code uses, each by
// its variable number and direction (1 in, 2 out, 3 both). A unit keeps its
// references so that the session knows which units to invalidate when a
// host variable goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

struct qzpbr {
  std::uint32_t number = 0;
  std::uint32_t mode = 3;
};

enum : std::uint32_t { kQzpbrNumber = 0x1, kQzpbrMode = 0x2 };
struct qzpbrattrs {
  std::uint32_t mask = 0;
  std::uint32_t number = 0;
  std::uint32_t mode = 0;
};

std::unique_ptr<qzpbr> qzpbrcreate(common::Env& env, const qzpbrattrs& attrs);
common::MsgCode qzpbrget(common::Env& env, const qzpbr& ref, qzpbrattrs& attrs);
common::MsgCode qzpbrset(common::Env& env, qzpbr& ref, const qzpbrattrs& attrs);
std::unique_ptr<qzpbr> qzpbrcopy(common::Env& env, const qzpbr& ref);
// The first reference of the list with that number, or null.
qzpbr* qzpbrfind(common::Env& env, std::span<const std::unique_ptr<qzpbr>> list,
                 std::uint32_t number);
// Invalidates (with cascade and notification) every unit of the session that
// references one of the numbers, except the units to leave alone.
common::MsgCode qzpbrinvalidate(common::Env& env, qzpcx* cx, std::span<const std::uint32_t> numbers,
                                std::span<qzppu* const> leaveAlone);

}  // namespace qz
