// Protected calls of the engine's library cache.
#include "foundation/qzfcakgl.h"

#include "common/env.h"
#include "engine/kernel_error.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"

namespace qz {

using engine::cache::Entry;
using engine::cache::Key;
using engine::cache::Pin;

namespace {

// The instance of the session; a session without one raises, as a kernel
// without a context would.
qzhvsinstance& instanceOf(qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  // Raised inside the caller's protected frame, so it is handled there like an error of the cache
  // itself.
  if (!in) engine::raiseKernelError(kKernelNoCache, "no engine instance for the library cache");
  return *in;
}

engine::cache::LibraryCache& cacheOf(qzpcx& cx, const Key& key) {
  // Checked before the instance is looked up: an empty name gives kKernelBadCacheName even in a
  // session without an instance.
  if (key.name.empty()) engine::raiseKernelError(kKernelBadCacheName, "library-cache name without a name");
  return instanceOf(cx).cache;
}

// A pin as the result of a reported call: empty after a caught error.
template <class F>
Pin pinned(common::Env& env, qzpcx& cx, F&& f) {
  Pin out;
  // The assignment happens only if f returns, so an error inside it leaves out as the empty pin it
  // started as.
  qzfcaprotect(env, cx, qzfcaon::Report, [&] { out = f(); });
  return out;
}

}  // namespace

void qzfca02kglivl(common::Env& env, qzpcx& cx, const Key& key) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] { cacheOf(cx, key).invalidate(key); });
}

Pin qzfca03kglget(common::Env& env, qzpcx& cx, const Key& key) {
  return pinned(env, cx, [&] { return cacheOf(cx, key).find(key); });
}

Pin qzfca04kglgob(common::Env& env, qzpcx& cx, const Key& key,
                  std::shared_ptr<const engine::image::CompiledUnit> unit, Entry::Origin origin) {
  return pinned(env, cx, [&] {
    auto& cache = cacheOf(cx, key);
    // An entry already there wins and the given unit is not inserted; a miss with a null unit
    // returns the empty pin.
    Pin p = cache.find(key);
    if (!p && unit) p = cache.insert(key, std::move(unit), origin);
    return p;
  });
}

Pin qzfca05kglpin(common::Env& env, qzpcx& cx, const Key& key) {
  return pinned(env, cx, [&] { return cacheOf(cx, key).find(key); });
}

void qzfca06kglpur(common::Env& env, qzpcx& cx, const Key& key) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] {
    auto& cache = cacheOf(cx, key);
    // Invalidated first, so that lookups miss the entry even if a pin keeps the scan from dropping
    // it.
    cache.invalidate(key);
    // Keys are compared by their ordering alone: two keys are the same when neither sorts before
    // the other.
    cache.scan([&](const Entry& e) { return !(e.key < key) && !(key < e.key); });
  });
}

void qzfca07kglrls(common::Env& env, qzpcx& cx, Pin& handle) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] { handle.release(); });
}

void qzfca09kglunp(common::Env& env, qzpcx& cx, Pin& pin) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] { pin.release(); });
}

void qzfca08kglscn(common::Env& env, qzpcx& cx, const std::function<bool(const Entry&)>& select) {
  // There is no key to check here, so the instance is taken directly and not through cacheOf.
  qzfcaprotect(env, cx, qzfcaon::Report, [&] { instanceOf(cx).cache.scan(select); });
}

common::MsgCode qzfca27kglkep(common::Env& env, qzpcx& cx, const Key& key) {
  bool done = qzfcaprotect(env, cx, qzfcaon::Push, [&] {
    auto& cache = cacheOf(cx, key);
    Pin p = cache.find(key);
    if (!p) engine::raiseKernelError(kKernelNotCached, "object to keep is not in the library cache");
    // The map holds the pin itself, which is what keeps the entry. Keeping a key again replaces
    // its earlier pin, so one release is enough however often it was kept.
    instanceOf(cx).kept.insert_or_assign(key, std::move(p));
  });
  return done ? 0 : kQzfcaKernel;
}

common::MsgCode qzfca28kglupkp(common::Env& env, qzpcx& cx, const Key& key) {
  bool done = qzfcaprotect(env, cx, qzfcaon::Push, [&] {
    // Called for its checks alone: a bad name or a missing instance raises before the kept map is
    // touched.
    cacheOf(cx, key);
    // Erasing destroys the stored pin; a count of 0 means nothing was kept under the key, which is
    // an error here.
    if (instanceOf(cx).kept.erase(key) == 0)
      engine::raiseKernelError(kKernelNotCached, "object to release is not kept");
  });
  return done ? 0 : kQzfcaKernel;
}

common::MsgCode qzfca30kglukp(common::Env& env, qzpcx& cx, const Key& key) {
  // Follows qzfca28kglupkp: whatever that left kept under the key goes.
  bool done = qzfcaprotect(env, cx, qzfcaon::Push, [&] {
    cacheOf(cx, key);
    // The erase count is ignored, so a key with nothing kept still returns 0.
    instanceOf(cx).kept.erase(key);
  });
  return done ? 0 : kQzfcaKernel;
}

}  // namespace qz
