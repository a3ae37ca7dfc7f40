// Suppressed messages of a session. Confirmation and alert code asks before
// showing anything: a suppressed question counts as answered yes, a
// suppressed notice is not shown. Suppression nests (a code suppressed twice
// stays suppressed until unsuppressed twice), and the wildcard code qzpsu 0
// silences every code of its kind.
#pragma once

#include <cstdint>
#include <memory>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

inline constexpr common::MsgCode kQzpsuWildcard = common::msgcode("qzpsu", 0);

class qzpsu {
 public:
  std::int32_t kind = 0;  // every caller uses 0
  common::MsgCode code = kQzpsuWildcard;
  std::int32_t count = 1;  // at least 1 while listed
};

// Presence-mask descriptor of create, get and set.
enum : std::uint32_t { kQzpsuKind = 0x1, kQzpsuCode = 0x2, kQzpsuCount = 0x4 };
struct qzpsuattrs {
  std::uint32_t mask = 0;
  std::int32_t kind = 0;
  common::MsgCode code = 0;
  std::int32_t count = 0;
};

common::MsgCode qzpsusuppress(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code);
// A code without an entry is left alone; the result is then the newest code
// of the error frame (0 when it is empty).
common::MsgCode qzpsuunsuppress(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code);
// 1 when the code, or the wildcard of that kind, is suppressed; else 0.
int qzpsuissuppressed(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code);
// The entry of exactly that kind and code, or nullptr.
qzpsu* qzpsufind(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code);

// Absent slots give kind 0, the wildcard code and count 1.
std::unique_ptr<qzpsu> qzpsucreate(common::Env& env, const qzpsuattrs& attrs);
common::MsgCode qzpsuget(common::Env& env, const qzpsu& entry, qzpsuattrs& attrs);
common::MsgCode qzpsuset(common::Env& env, qzpsu& entry, const qzpsuattrs& attrs);
common::MsgCode qzpsudestroy(common::Env& env, std::unique_ptr<qzpsu> entry);

}  // namespace qz
