// The database editors' watch on the node and one owner.
#include "ui/qzudbw.h"

#include <algorithm>

#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpcx.h"

namespace ui {

// Nothing is registered here: listening starts with database() for the node and with watch() for
// an owner.
OwnerWatch::OwnerWatch(qz::qzpcx& cx, std::uint32_t ownerEvents, std::function<void()> changed)
    : cx_(cx), events_(ownerEvents), changed_(std::move(changed)) {}

OwnerWatch::~OwnerWatch() {
  watch(nullptr);
  if (db_ && db_ == cx_.databaseNode.get()) db_->listeners.remove(this);
}

// Compares addresses without dereferencing owner, so a pointer to a record already gone can be
// tested; a replaced node gives false.
bool OwnerWatch::held(const qz::qzpow* owner) const {
  return owner && db_ && db_ == cx_.databaseNode.get() &&
         std::any_of(db_->owners.begin(), db_->owners.end(), [owner](const auto& o) { return o.get() == owner; });
}

qz::qzpdb* OwnerWatch::database() {
  qz::qzpdb* db = cx_.databaseNode.get();
  if (db != db_) {
    // Runs while db_ still names the old node: held() then fails, so the old owner is forgotten
    // without being touched.
    watch(nullptr);
    if (db_ && db_ == cx_.databaseNode.get()) db_->listeners.remove(this);
    db_ = db;
    if (db) db->listeners.add(qz::kQzpdbEvDestroyed, &OwnerWatch::onDatabase, this);
  }
  return db;
}

// Call database() first: held() finds an owner only under the node in db_, and without that its
// listener would not be removed later. Passing the same owner again adds no second listener.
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
    // Cleared before changed_ runs, so the callback sees no owner instead of one being destroyed.
    self->owner_ = nullptr;
  }
  if (self->changed_) self->changed_();
  return 0;
}

common::MsgCode OwnerWatch::onDatabase(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto* self = static_cast<OwnerWatch*>(data);
  // The node goes, its owners with it; they are still there while it tells.
  auto* db = static_cast<qz::qzpdb*>(sender);
  // Searches the sender's own list, not held(), which would fail if the context's node had already
  // changed.
  if (self->owner_ && std::any_of(db->owners.begin(), db->owners.end(),
                                  [self](const auto& o) { return o.get() == self->owner_; }))
    self->owner_->listeners.remove(self);
  db->listeners.remove(self);
  self->owner_ = nullptr;
  self->db_ = nullptr;
  if (self->changed_) self->changed_();
  return 0;
}

}  // namespace ui
