// Suppressed messages of a session.
#include "foundation/qzpsu.h"

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"

namespace qz {

// Keeps the session's suppressed messages as a list in cx.suppressed, one entry for each kind and
// code, with a nesting count. qzpsufind is the shared lookup, a linear scan for an exact match.
// Suppressing raises the count of a found entry or appends a new one; unsuppressing lowers the
// count, or removes the entry when only one level is left. The pointer returned is borrowed from
// the list and dies with its entry.
qzpsu* qzpsufind(common::Env&, qzpcx& cx, std::int32_t kind, common::MsgCode code) {
  for (auto& e : cx.suppressed)
    if (e->kind == kind && e->code == code) return e.get();
  return nullptr;
}

int qzpsuissuppressed(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code) {
  return qzpsufind(env, cx, kind, code) || qzpsufind(env, cx, kind, kQzpsuWildcard) ? 1 : 0;
}

common::MsgCode qzpsusuppress(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code) {
  if (qzpsu* e = qzpsufind(env, cx, kind, code)) {
    ++e->count;
    return 0;
  }
  // The mask has no count bit, so the entry keeps its default count of 1. A second suppress makes
  // it 2, and it then takes two unsuppress calls to remove it.
  auto e = qzpsucreate(env, {kQzpsuKind | kQzpsuCode, kind, code, 0});
  if (!e) return env.errors().last();
  cx.suppressed.push_back(std::move(e));
  return 0;
}

common::MsgCode qzpsuunsuppress(common::Env& env, qzpcx& cx, std::int32_t kind, common::MsgCode code) {
  qzpsu* e = qzpsufind(env, cx, kind, code);
  if (!e) return env.errors().last();
  if (e->count > 1) {
    --e->count;
    return 0;
  }
  auto it = std::find_if(cx.suppressed.begin(), cx.suppressed.end(),
                         [e](const auto& p) { return p.get() == e; });
  // Ownership is taken out before the erase, which would otherwise destroy the entry that
  // qzpsudestroy is to receive.
  std::unique_ptr<qzpsu> owned = std::move(*it);
  cx.suppressed.erase(it);
  return qzpsudestroy(env, std::move(owned));
}

std::unique_ptr<qzpsu> qzpsucreate(common::Env& env, const qzpsuattrs& attrs) {
  auto e = std::make_unique<qzpsu>();
  qzpsuset(env, *e, attrs);
  return e;
}

common::MsgCode qzpsuget(common::Env&, const qzpsu& entry, qzpsuattrs& attrs) {
  if (attrs.mask & kQzpsuKind) attrs.kind = entry.kind;
  if (attrs.mask & kQzpsuCode) attrs.code = entry.code;
  if (attrs.mask & kQzpsuCount) attrs.count = entry.count;
  return 0;
}

common::MsgCode qzpsuset(common::Env&, qzpsu& entry, const qzpsuattrs& attrs) {
  if (attrs.mask & kQzpsuKind) entry.kind = attrs.kind;
  if (attrs.mask & kQzpsuCode) entry.code = attrs.code;
  if (attrs.mask & kQzpsuCount) entry.count = attrs.count;
  return 0;
}

common::MsgCode qzpsudestroy(common::Env&, std::unique_ptr<qzpsu>) { return 0; }

}  // namespace qz
