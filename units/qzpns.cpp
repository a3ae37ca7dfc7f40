#include "units/qzpns.h"

#include <algorithm>
#include <cstring>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace qz {

qzpns* qzpnscreate(common::Env& env, qzpcx& cx, const qzpnsattrs& attrs) {
  if (!cx.namespaces) {
    env.errors().push(kQzpcxNoList);
    return nullptr;
  }
  auto ns = std::make_unique<qzpns>();
  ns->session = &cx;
  if ((attrs.mask & kQzpnsName) && attrs.name)
    ns->name.emplace(attrs.name, attrs.nameLength ? attrs.nameLength : std::strlen(attrs.name));
  ns->parent = (attrs.mask & kQzpnsParent) ? attrs.parent : nullptr;
  qzpns* raw = ns.get();
  if (ns->parent) ns->parent->children.push_back(std::move(ns));
  else cx.namespaceRoots.push_back(std::move(ns));
  cx.namespaces->append(raw);
  return raw;
}

common::MsgCode qzpnsdestroy(common::Env& env, qzpns* ns) {
  if (!ns) return 0;
  common::MsgCode first = 0;
  while (!ns->children.empty()) {
    common::MsgCode rc = qzpnsdestroy(env, ns->children.back().get());
    if (rc && !first) first = rc;
  }
  // The namespace's units go with it: their compiled forms first, then
  // the units themselves (a unit that cannot go is reported).
  for (std::size_t i = 0; i < ns->units.count(); ++i) {
    common::MsgCode urc = qzppupredestroy(env, *ns->units.at(i));
    if (urc && !first) first = urc;
  }
  while (!ns->units.empty()) {
    qzppu* unit = ns->units.at(ns->units.count() - 1);
    common::MsgCode urc = qzppudestroy(env, unit);
    if (urc && !first) first = urc;
    // A unit that refuses to go (in use) is dropped from the namespace.
    ns->units.removeItem(unit);
  }
  common::MsgCode rc = ns->observers.notify(env, ns, 0x4);
  if (rc && !first) first = rc;
  qzpcx& cx = *ns->session;
  if (cx.namespaces) cx.namespaces->removeItem(ns);
  if (cx.currentNamespace == ns) cx.currentNamespace = ns->parent;
  auto& owner = ns->parent ? ns->parent->children : cx.namespaceRoots;
  auto it = std::find_if(owner.begin(), owner.end(), [ns](const auto& p) { return p.get() == ns; });
  if (it != owner.end()) owner.erase(it);
  return first;
}

}  // namespace qz
