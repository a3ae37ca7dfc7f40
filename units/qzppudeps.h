// The units a program unit was compiled against, kept together with the
// reverse relation: every unit knows which units list it. Finding what
// depends on a unit is then a look at that unit instead of a walk over the
// whole session, which made storing or compiling n units O(n^2).
//
// Both sides change only through this class, so they cannot drift apart:
// adding or removing an entry updates the other unit at once, and a unit
// that goes away takes itself out of every list on either side, so no
// pointer outlives its unit.
#pragma once

#include <cstddef>
#include <vector>

namespace qz {

class qzppu;

class qzppudeps {
 public:
  explicit qzppudeps(qzppu& owner) : owner_(&owner) {}
  ~qzppudeps();
  qzppudeps(const qzppudeps&) = delete;
  qzppudeps& operator=(const qzppudeps&) = delete;

  // The units the owner depends on, in the order they were added.
  std::size_t count() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  qzppu* at(std::size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  bool contains(const qzppu* unit) const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void append(qzppu* unit);
  void appendAll(const qzppudeps& other);
  // Removes the first occurrence; its old index, or -1.
  long removeItem(const qzppu* unit);
  void clear();
  // Takes the owner out of every list on either side: its own list is
  // emptied and the units that list it forget it.
  void detach();

  // The units whose lists hold the owner, each once, in the order they
  // first listed it; the owner itself is left out.
  std::vector<qzppu*> users() const;
  // True when the unit's list holds the owner.
  bool usedBy(const qzppu* unit) const;

 private:
  // Takes one occurrence of the owner off this list's reverse side.
  void dropUser(const qzppu* unit);

  qzppu* owner_;
  std::vector<qzppu*> items_;
  // One entry for each occurrence of the owner in another unit's list.
  std::vector<qzppu*> users_;
};

}  // namespace qz
