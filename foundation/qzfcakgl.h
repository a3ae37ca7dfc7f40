// Protected calls of the engine's library cache. Each runs one cache call
// in a protected frame (qzfca.h): a kernel error raised inside is reported
// and the neutral result (an empty pin, nothing done) returned; the three
// heap-keeping calls push qzfca 1 instead. In this cache a handle and a pin
// are one thing: a held engine::cache::Pin.
#pragma once

#include <functional>
#include <memory>

#include "common/msgcode.h"
#include "engine/cache.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Invalidates the entry under the key: the next lookup misses.
void qzfca02kglivl(common::Env& env, qzpcx& cx, const engine::cache::Key& key);
// The entry under the key, pinned; empty when there is none.
engine::cache::Pin qzfca03kglget(common::Env& env, qzpcx& cx, const engine::cache::Key& key);
// The entry under the key, pinned; when there is none and a unit is given,
// the unit is put there first.
engine::cache::Pin qzfca04kglgob(common::Env& env, qzpcx& cx, const engine::cache::Key& key,
                                 std::shared_ptr<const engine::image::CompiledUnit> unit,
                                 engine::cache::Entry::Origin origin =
                                     engine::cache::Entry::Origin::Client);
// A further pin on the entry under the key, for use.
engine::cache::Pin qzfca05kglpin(common::Env& env, qzpcx& cx, const engine::cache::Key& key);
// Purges the entry under the key: it goes now when no one pins it, else
// it is stale and goes with the next purge after its last pin.
void qzfca06kglpur(common::Env& env, qzpcx& cx, const engine::cache::Key& key);
// Releases a handle, and unpins.
void qzfca07kglrls(common::Env& env, qzpcx& cx, engine::cache::Pin& handle);
void qzfca09kglunp(common::Env& env, qzpcx& cx, engine::cache::Pin& pin);
// Scans the cache; the entries the selector picks are dropped.
void qzfca08kglscn(common::Env& env, qzpcx& cx,
                   const std::function<bool(const engine::cache::Entry&)>& select);
// Keeps the entry's compiled heaps after a compile (it stays through
// purges) and releases them again; 0, or qzfca 1 pushed (the kernel's
// errors stay pending for the next report).
common::MsgCode qzfca27kglkep(common::Env& env, qzpcx& cx, const engine::cache::Key& key);
common::MsgCode qzfca28kglupkp(common::Env& env, qzpcx& cx, const engine::cache::Key& key);
common::MsgCode qzfca30kglukp(common::Env& env, qzpcx& cx, const engine::cache::Key& key);

// Kernel errors of the library cache.
inline constexpr int kKernelBadCacheName = 17090;   // a key without a name
inline constexpr int kKernelNotCached = 17091;      // no such entry to keep or release
inline constexpr int kKernelNoCache = 17092;        // the session has no engine instance

}  // namespace qz
