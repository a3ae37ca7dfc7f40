// The editor view record a program unit carries: the state of the editor
// window last used for it. The unit owns it; the stored unit form carries it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/msgcode.h"
#include "foundation/qzpcx.h"

namespace common { class Env; }

namespace qz {

enum : std::uint32_t {
  kQzpuiFieldMask = 0x1, kQzpuiTitle = 0x2, kQzpuiTitleLength = 0x4, kQzpuiFirstPair = 0x8,
  kQzpuiSecondPair = 0x10, kQzpuiThirdPair = 0x20, kQzpuiSplit = 0x40, kQzpuiLastWord = 0x80,
};

class qzpui {
 public:
  std::uint32_t fieldMask = 0;  // which fields were ever given
  std::optional<std::string> title;
  std::array<std::uint32_t, 2> first{};
  std::array<std::uint32_t, 2> second{};
  std::uint32_t pairWord = 0;  // reset by every setting of the third pair
  std::array<std::uint32_t, 2> third{};
  std::uint32_t split = 0;
  std::uint32_t lastWord = 0;
};

struct qzpuiattrs {
  std::uint32_t mask = 0;
  std::uint32_t fieldMask = 0;                 // 0x1 (get only)
  qzpcxtext title;                             // 0x2, 0x4
  std::array<std::uint32_t, 2> first{};        // 0x8
  std::array<std::uint32_t, 2> second{};       // 0x10
  std::uint32_t pairWord = 0;                  // 0x20 (always 0 on a get)
  std::array<std::uint32_t, 2> third{};        // 0x20
  std::uint32_t split = 0;                     // 0x40
  std::uint32_t lastWord = 0;                  // 0x80
};

std::unique_ptr<qzpui> qzpuicreate(common::Env& env, const qzpuiattrs& attrs);
common::MsgCode qzpuiget(common::Env& env, const qzpui& record, qzpuiattrs& attrs);
common::MsgCode qzpuiset(common::Env& env, qzpui& record, const qzpuiattrs& attrs);
common::MsgCode qzpuidestroy(common::Env& env, std::unique_ptr<qzpui>& record);

}  // namespace qz
