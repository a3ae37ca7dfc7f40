// The units a program unit was compiled against, kept together with the reverse relation.
#include "units/qzppudeps.h"

#include <algorithm>
#include <unordered_set>

#include "units/qzppu.h"

namespace qz {

qzppudeps::~qzppudeps() { detach(); }

void qzppudeps::detach() {
  clear();
  std::vector<qzppu*> users;
  users.swap(users_);
  for (qzppu* w : users) std::erase(w->dependsOn.items_, owner_);
}

bool qzppudeps::contains(const qzppu* unit) const {
  return std::find(items_.begin(), items_.end(), unit) != items_.end();
}

void qzppudeps::append(qzppu* unit) {
  items_.push_back(unit);
  unit->dependsOn.users_.push_back(owner_);
}

void qzppudeps::appendAll(const qzppudeps& other) {
  if (&other == this) return;
  items_.reserve(items_.size() + other.items_.size());
  for (qzppu* unit : other.items_) append(unit);
}

long qzppudeps::removeItem(const qzppu* unit) {
  auto it = std::find(items_.begin(), items_.end(), unit);
  if (it == items_.end()) return -1;
  const long index = it - items_.begin();
  qzppu* gone = *it;
  items_.erase(it);
  gone->dependsOn.dropUser(owner_);
  return index;
}

void qzppudeps::clear() {
  std::vector<qzppu*> items;
  items.swap(items_);
  for (qzppu* unit : items) unit->dependsOn.dropUser(owner_);
}

void qzppudeps::dropUser(const qzppu* unit) {
  // From the back: a unit cleared soon after it was added is found at once.
  auto it = std::find(users_.rbegin(), users_.rend(), unit);
  if (it != users_.rend()) users_.erase(std::next(it).base());
}

std::vector<qzppu*> qzppudeps::users() const {
  std::vector<qzppu*> out;
  out.reserve(users_.size());
  // Usually a handful: a search of what is taken beats a hash set then.
  const bool few = users_.size() <= 32;
  std::unordered_set<const qzppu*> seen;
  for (qzppu* w : users_) {
    if (w == owner_) continue;
    if (few ? std::find(out.begin(), out.end(), w) == out.end() : seen.insert(w).second) out.push_back(w);
  }
  return out;
}

bool qzppudeps::usedBy(const qzppu* unit) const {
  return std::find(users_.begin(), users_.end(), unit) != users_.end();
}

}  // namespace qz
