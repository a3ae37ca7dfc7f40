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

// The sender of a child's events: the record itself.
template <class Child>
void* qzpdbsyncsender(Child& c) {
  if constexpr (requires { c.get(); }) return c.get();
  else return &c;
}

// Ops: key equality `same(a, b)`, order `less(a, b)`, `update(child, row)`
// (true when a property changed), `keep(child)` (a child no row described
// that stays), `gone(child)` (told of a child that goes, while the list no
// longer holds it and before it is freed). `read(rows)` runs the dictionary
// and answers 0 or the code; the rows it delivered before a failure are
// merged without removing anything, and the list is left unsynced so that
// the next ask reads again. Listeners hear of the children that went, then
// of each new one (sender: the child), then that the list changed.
template <class Child, class Read, class Same, class Less, class Update, class Keep, class Gone>
common::MsgCode qzpdbsync(common::Env& env, const qzpdbsyncword& w, std::vector<Child>& list, Read read, Same same,
                          Less less, Update update, Keep keep, Gone gone) {
  if (!qzpdbsyncneeded(w)) return 0;
  *w.synced |= w.bit;
  if (w.stale) *w.stale &= ~w.bit;
  std::vector<Child> rows;
  const common::MsgCode rc = read(rows);
  if (rc) *w.synced &= ~w.bit;
  bool changed = false;
  // A first read in order, each key once (the dictionary's ORDER BY): the
  // rows become the list as they are.
  const auto ordered = [&] {
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (!less(rows[i - 1], rows[i])) return false;
    return true;
  };
  if (list.empty() && !rows.empty() && ordered()) {
    const std::size_t n = rows.size();
    list = std::move(rows);
    if (w.listeners && w.createdEvent)
      for (std::size_t i = 0; i < n && i < list.size(); ++i)
        w.listeners->notify(env, qzpdbsyncsender(list[i]), w.createdEvent);
    if (w.listeners && w.changedEvent) w.listeners->notify(env, w.sender, w.changedEvent);
    return rc;
  }
  // Children are looked up through an index sorted by the list's order, so
  // that reading n rows costs n log n; a child with the row's key is among
  // the children its order cannot tell from the row (every child, for a
  // list kept in dictionary order).
  std::vector<std::size_t> index(list.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return less(list[a], list[b]); });
  const auto byKey = [&](const Child& row) -> Child* {
    const auto first = std::lower_bound(index.begin(), index.end(), row,
                                        [&](std::size_t a, const Child& r) { return less(list[a], r); });
    const auto last = std::upper_bound(first, index.end(), row,
                                       [&](const Child& r, std::size_t a) { return less(r, list[a]); });
    for (auto at = first; at != last; ++at)
      if (same(list[*at], row)) return &list[*at];
    return nullptr;
  };
  std::vector<bool> seen(list.size(), false);
  std::vector<std::size_t> fresh;  // rows no child has the key of
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Child* found = byKey(rows[r]);
    if (!found) {
      fresh.push_back(r);
      continue;
    }
    seen[static_cast<std::size_t>(found - list.data())] = true;
    changed |= update(*found, rows[r]);
  }
  // A key twice among the new rows is one child: the first stays.
  std::stable_sort(fresh.begin(), fresh.end(), [&](std::size_t a, std::size_t b) { return less(rows[a], rows[b]); });
  std::vector<std::size_t> unique;
  unique.reserve(fresh.size());
  for (std::size_t i = 0; i < fresh.size();) {
    std::size_t end = i + 1;  // [i, end): rows the order cannot tell apart
    while (end < fresh.size() && !less(rows[fresh[i]], rows[fresh[end]])) ++end;
    const auto run = static_cast<std::ptrdiff_t>(unique.size());
    for (; i < end; ++i)
      if (std::none_of(unique.begin() + run, unique.end(), [&](std::size_t u) { return same(rows[u], rows[fresh[i]]); }))
        unique.push_back(fresh[i]);
  }
  // Children no row described go (after a complete read), in place.
  std::vector<Child> went;
  if (!rc) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!seen[i] && !keep(list[i])) {
        went.push_back(std::move(list[i]));
        continue;
      }
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    changed |= !went.empty();
  }
  // New children at their sorted places, after the equal ones already
  // there; where each went is kept for its created event.
  std::vector<std::size_t> made;
  if (!unique.empty()) {
    std::vector<Child> merged;
    merged.reserve(list.size() + unique.size());
    std::size_t i = 0;
    for (std::size_t u : unique) {
      while (i < list.size() && !less(rows[u], list[i])) merged.push_back(std::move(list[i++]));
      made.push_back(merged.size());
      merged.push_back(std::move(rows[u]));
    }
    while (i < list.size()) merged.push_back(std::move(list[i++]));
    list = std::move(merged);
    changed = true;
  }
  for (Child& c : went) gone(c);
  if (w.listeners && w.createdEvent)
    for (std::size_t at : made)
      if (at < list.size()) w.listeners->notify(env, qzpdbsyncsender(list[at]), w.createdEvent);
  if (changed && w.listeners && w.changedEvent) w.listeners->notify(env, w.sender, w.changedEvent);
  return rc;
}

// The same for children that nobody watches: they go untold.
template <class Child, class Read, class Same, class Less, class Update, class Keep>
common::MsgCode qzpdbsync(common::Env& env, const qzpdbsyncword& w, std::vector<Child>& list, Read read, Same same,
                          Less less, Update update, Keep keep) {
  return qzpdbsync(env, w, list, read, same, less, update, keep, [](Child&) {});
}

}  // namespace qz
