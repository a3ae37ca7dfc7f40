// Stored libraries of an owner: the names of the libraries the library store keeps in the database for that.
#include "dbobjects/qzplb.h"

#include <algorithm>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdbsync.h"
#include "units/qzpliitem.h"

namespace qz {

namespace {

// Keeps an owner's library names as a sorted list and finds them by exact name. qzpowlsync gives
// the shared sync routine this order and a reader that makes fresh rows. qzplbfind calls it first
// and then runs a binary search, which works only while the list stays in this same order.
bool byName(const qzplb& a, const qzplb& b) { return a.name < b.name; }

}  // namespace

common::MsgCode qzpowlsync(common::Env& env, qzpow& owner) {
  const qzpdbsyncword w{&owner.synced, &owner.stale, kQzpowLibraries, &owner.listeners, &owner,
                        kQzpowEvLibraryCreated, kQzpowEvLibrariesChanged};
  return qzpdbsync(
      env, w, owner.libraries,
      [&](std::vector<qzplb>& rows) -> common::MsgCode {
        owner.db->runs.push_back("LIBRARIES " + owner.name);
        auto names = qzplilist(env, *owner.db->session, std::nullopt, owner.name);
        // No list means the read failed. The last pushed code is returned, or qzpow 1 when nothing
        // was pushed, so the failure can't come back as 0.
        if (!names) return env.errors().last() ? env.errors().last() : common::msgcode("qzpow", 1);
        rows.reserve(names->size());
        for (std::string& n : *names) rows.push_back({std::move(n)});
        return 0;
      },
      [](const qzplb& a, const qzplb& b) { return a.name == b.name; }, byName,
      [](qzplb&, const qzplb&) { return false; }, [](const qzplb&) { return false; });
}

qzplb* qzplbfind(common::Env& env, qzpow& owner, std::string_view name) {
  if (qzpowlsync(env, owner)) return nullptr;
  auto at = std::lower_bound(owner.libraries.begin(), owner.libraries.end(), name,
                             [](const qzplb& l, std::string_view n) { return l.name < n; });
  // With A and C stored, a search for B lands on C, so the name is compared before the hit counts.
  return at != owner.libraries.end() && at->name == name ? &*at : nullptr;
}

std::string qzplbqualified(const qzpow& owner, const qzplb& library) { return owner.name + "." + library.name; }

}  // namespace qz
