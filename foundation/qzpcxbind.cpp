// Binding sessions to their shared engine instance.
#include "foundation/qzpcxbind.h"

#include "common/env.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "units/qzpal.h"
#include "units/qzpns.h"

namespace qz {

// Rebinds the engine instance that sessions share, and looks up attached libraries by name. Both
// lookups use one walk over the namespaces, which their callback stops by returning false.
qzpcx* qzpcxswitch(qzpcx& cx, qzpcx* to) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!in) return nullptr;
  qzpcx* before = in->bound;
  if (!to) return before;
  // Must come before the assignment below, so that a refusal leaves the old binding recorded.
  if (qzpcxiupdatevecs(*to->env, *to, nullptr)) return nullptr;
  in->bound = to;
  return before;
}

qzpcx* qzpcxhvsp2context(qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  return in ? in->bound : nullptr;
}

namespace {

template <class Hit>
void search(qzpcx& cx, std::string_view name, Hit hit) {
  if (!cx.namespaces) return;
  // The test reads i before lowering it, so the unsigned index cannot wrap: 3 namespaces give 2,
  // 1, 0.
  for (std::size_t i = cx.namespaces->count(); i-- > 0;)
    if (qzpal* al = qzpns00allfind(*cx.env, *cx.namespaces->at(i), name))
      if (!hit(al)) return;
}

}  // namespace

qzpal* qzpcx00allfind(qzpcx& cx, std::string_view name) {
  qzpal* found = nullptr;
  search(cx, name, [&](qzpal* al) {
    found = al;
    return false;
  });
  return found;
}

std::unique_ptr<common::List<qzpal>> qzpcxalfind(qzpcx& cx, std::string_view name) {
  std::unique_ptr<common::List<qzpal>> hits;
  search(cx, name, [&](qzpal* al) {
    // Made on the first hit, so callers must test for null, not for an empty list.
    if (!hits) hits = std::make_unique<common::List<qzpal>>();
    hits->append(al);
    return true;
  });
  return hits;
}

}  // namespace qz
