// What the database editors watch of the session's database node: the node
// itself (a new connection brings a new one) and one owner record. An owner
// that goes (a re-read no longer lists it) tells the watch, which lets go of
// it; the watch lets go of everything when the node goes.
#pragma once

#include <cstdint>
#include <functional>

#include "common/msgcode.h"

namespace common { class Env; }
namespace qz {
class qzpcx;
class qzpdb;
class qzpow;
}  // namespace qz

namespace ui {

class OwnerWatch {
 public:
  // changed runs for every event of ownerEvents on the watched owner, and
  // when the node goes.
  OwnerWatch(qz::qzpcx& cx, std::uint32_t ownerEvents, std::function<void()> changed);
  ~OwnerWatch();
  OwnerWatch(const OwnerWatch&) = delete;
  OwnerWatch& operator=(const OwnerWatch&) = delete;

  // The session's node now (none without a connection); a different node
  // than before drops the owner watched.
  qz::qzpdb* database();
  // Watches this owner (none: nothing) instead of the one before.
  void watch(qz::qzpow* owner);
  qz::qzpow* owner() const { return owner_; }

 private:
  bool held(const qz::qzpow* owner) const;
  static common::MsgCode onOwner(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);
  static common::MsgCode onDatabase(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  qz::qzpcx& cx_;
  std::uint32_t events_;
  std::function<void()> changed_;
  qz::qzpdb* db_ = nullptr;
  qz::qzpow* owner_ = nullptr;
};

}  // namespace ui
