// The one lazy synchronisation of the model's child lists (the node's
// owners, an owner's units, types, tables and views, a table's columns and
// triggers, a type's attributes and methods). A list is read from the
// dictionary only when its synced bit is clear or it was invalidated; the
// rows read are merged into it: a child found by its key keeps its place
// and identity and takes the row's changeable properties, a new one is
// inserted at its sorted place, and a child no row described is removed,
// unless it was made here and never read (state 0), which stays.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/env.h"
#include "common/msgcode.h"
#include "common/observers.h"

namespace qz {

// Where a list keeps its bits, and whom its events go to.
struct qzpdbsyncword {
  std::uint32_t* synced = nullptr;
  std::uint32_t* stale = nullptr;  // may be null: the list is never marked stale
  std::uint32_t bit = 0;
  common::ObserverList* listeners = nullptr;  // may be null: no events
  void* sender = nullptr;
  std::uint32_t createdEvent = 0;
  std::uint32_t changedEvent = 0;
};

inline bool qzpdbsyncneeded(const qzpdbsyncword& w) {
  return !(*w.synced & w.bit) || (w.stale && (*w.stale & w.bit));
}

// Ops: key equality `same(a, b)`, order `less(a, b)`, `update(child, row)`
// (true when a property changed), `keep(child)` (a child no row described
// that stays). `read(rows)` runs the dictionary and answers 0 or the code;
// the rows it delivered before a failure are merged without removing
// anything, and the list is left unsynced so that the next ask reads again.
template <class Child, class Read, class Same, class Less, class Update, class Keep>
common::MsgCode qzpdbsync(common::Env& env, const qzpdbsyncword& w, std::vector<Child>& list, Read read, Same same,
                          Less less, Update update, Keep keep) {
  if (!qzpdbsyncneeded(w)) return 0;
  *w.synced |= w.bit;
  if (w.stale) *w.stale &= ~w.bit;
  std::vector<Child> rows;
  const common::MsgCode rc = read(rows);
  if (rc) *w.synced &= ~w.bit;
  bool changed = false;
  std::vector<bool> seen(list.size(), false);
  std::vector<Child> fresh;
  for (Child& row : rows) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Child& c) { return same(c, row); });
    if (it == list.end()) {
      // A key twice among the rows is one child.
      if (std::none_of(fresh.begin(), fresh.end(), [&](const Child& c) { return same(c, row); }))
        fresh.push_back(std::move(row));
      continue;
    }
    seen[static_cast<std::size_t>(it - list.begin())] = true;
    changed |= update(*it, row);
  }
  if (!rc) {
    std::vector<Child> kept;
    kept.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (seen[i] || keep(list[i])) kept.push_back(std::move(list[i]));
      else changed = true;
    }
    list = std::move(kept);
  }
  for (Child& c : fresh) {
    auto at = std::upper_bound(list.begin(), list.end(), c, less);
    at = list.insert(at, std::move(c));
    changed = true;
    if (w.listeners && w.createdEvent) w.listeners->notify(env, w.sender, w.createdEvent);
  }
  if (changed && w.listeners && w.changedEvent) w.listeners->notify(env, w.sender, w.changedEvent);
  return rc;
}

}  // namespace qz
