// The database editors' watch on the node and one owner.
#include "ui/qzudbw.h"

#include <algorithm>

#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpcx.h"

namespace ui {
namespace {

// The node tells its listeners 0x4 both when it makes an owner and when it
// goes; while it is the session's node it has not gone.
constexpr std::uint32_t kNodeEvent = 0x4;

}  // namespace

OwnerWatch::OwnerWatch(qz::qzpcx& cx, std::uint32_t ownerEvents, std::function<void()> changed)
    : cx_(cx), events_(ownerEvents), changed_(std::move(changed)) {}

OwnerWatch::~OwnerWatch() {
  watch(nullptr);
  if (db_ && db_ == cx_.databaseNode.get()) db_->listeners.remove(this);
}

bool OwnerWatch::held(const qz::qzpow* owner) const {
  return owner && db_ && db_ == cx_.databaseNode.get() &&
         std::any_of(db_->owners.begin(), db_->owners.end(), [owner](const auto& o) { return o.get() == owner; });
}

qz::qzpdb* OwnerWatch::database() {
  qz::qzpdb* db = cx_.databaseNode.get();
  if (db != db_) {
    watch(nullptr);
    if (db_ && db_ == cx_.databaseNode.get()) db_->listeners.remove(this);
    db_ = db;
    if (db) db->listeners.add(kNodeEvent, &OwnerWatch::onDatabase, this);
  }
  return db;
}

void OwnerWatch::watch(qz::qzpow* owner) {
  if (owner == owner_) return;
  if (held(owner_)) owner_->listeners.remove(this);
  owner_ = owner;
  if (owner) owner->listeners.add(events_, &OwnerWatch::onOwner, this);
}

common::MsgCode OwnerWatch::onOwner(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<OwnerWatch*>(data);
  if (bits & qz::kQzpowEvDestroyed) {
    static_cast<qz::qzpow*>(sender)->listeners.remove(self);
    self->owner_ = nullptr;
  }
  if (self->changed_) self->changed_();
  return 0;
}

common::MsgCode OwnerWatch::onDatabase(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto* self = static_cast<OwnerWatch*>(data);
  if (sender == self->cx_.databaseNode.get()) return 0;  // an owner was made
  // The node goes, its owners with it: nothing of them is touched again.
  self->owner_ = nullptr;
  self->db_ = nullptr;
  if (self->changed_) self->changed_();
  return 0;
}

}  // namespace ui
