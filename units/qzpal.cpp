// Attached libraries: a library opened for reading in a namespace.
#include "units/qzpal.h"

#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxbind.h"
#include "nls/nls.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppa.h"
#include "units/qzpliat.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

// Gives the name accessor something lasting to return by reference when no storage is open.
const std::string kNoName;

// Resolution answers the library's items may change: forgotten, and units
// of those names loaded from another library go.
void forgetItems(common::Env& env, qzpal& al) {
  qzpns& ns = *al.ns;
  for (const qzplic& item : al.storage->items) {
    qzppu* unit = qzpns05pufind(env, &ns, item.name, item.kind);
    if (!unit) {
      // No unit is loaded, but an earlier lookup may have left an answer for this name; it is
      // removed so that the next lookup can see the new library.
      qzpnsrremove(env, item.name, nullptr, ns, qzpnsrbodykind(item.kind));
    } else if (unit->library && unit->library != al.storage.get()) {
      // The units of the open library that owns the namespace stay.
      const auto* owner = reinterpret_cast<const qzpol*>(ns.owner);
      // A unit without a library never gets here and stays loaded as well.
      if (owner && owner->storage.get() == unit->library) continue;
      qzppudestroy(env, unit);
    }
  }
}

}  // namespace

qzpal::qzpal() = default;
qzpal::~qzpal() = default;

const std::string& qzpal::name() const { return storage ? storage->name() : kNoName; }

qzpal* qzpns10alfind(common::Env& env, qzpns& ns, std::string_view name, bool climb) {
  // Counting down from the end makes the last library in the list win. Testing before the
  // decrement ends the loop at 0 without wrapping the unsigned index.
  for (std::size_t i = ns.attached.count(); i-- > 0;)
    if (ns.attached.at(i)->name() == name) return ns.attached.at(i);
  // In a tool session the search stays in the given namespace, even when climbing was asked for.
  if (climb && ns.parent && !(ns.session->mode & kQzpcxToolSession))
    return qzpns10alfind(env, *ns.parent, name, true);
  return nullptr;
}

qzpal* qzpns00allfind(common::Env& env, qzpns& ns, std::string_view name) {
  return qzpns10alfind(env, ns, name, true);
}

// Only the last part of the name counts, upper-cased unless quoted, so lib looks for LIB. After a
// failure the index equals the number of attached libraries and must not be used.
common::MsgCode qzpnsalindex(common::Env& env, qzpns& ns, const qzpnsqname& name, std::size_t& index) {
  std::string wanted;
  if (!name.parts.empty())
    wanted = name.parts.back().quoted ? name.parts.back().text : nls::toUpper(name.parts.back().text);
  for (index = 0; index < ns.attached.count(); ++index)
    if (ns.attached.at(index)->name() == wanted) return 0;
  env.errors().push(kQzpnsNoLibrary, {wanted});
  return kQzpnsNoLibrary;
}

bool qzpalnamed(qzpcx& cx, std::string_view name) {
  if (!cx.namespaces) return false;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    const qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->attached.count(); ++j)
      if (ns->attached.at(j)->name() == name) return true;
  }
  return false;
}

qzpal* qzpalcreate(common::Env& env, qzpcx& cx, const qzpalattrs& attrs) {
  // A namespace counts only when its mask bit is set and the pointer is not null; otherwise the
  // session's current one is used.
  qzpns* ns = (attrs.mask & kQzpalNamespace) && attrs.ns ? attrs.ns : cx.currentNamespace;
  if (!ns || !(attrs.mask & kQzpalLocation) || !attrs.location) {
    env.errors().push(kQzpalNoDescriptor);
    return nullptr;
  }
  // An executable library is attached only by a session in release mode
  // that may not attach library files.
  if (attrs.location->kind == common::Location::Kind::File) {
    int type = kQzppaUnknown;
    {
      common::ErrorFrame frame(env.errors());  // a name without extension is no executable
      qzppagftype(env, std::nullopt, attrs.location.get(), type);
    }
    // Both conditions are needed: a restricted session that has the attach-files feature is
    // refused an executable too.
    const bool mayRun = (cx.mode & kQzpcxRestricted) && !(cx.mode & kQzpcxFeatureAttachFiles);
    if (type == kQzppaExecutable && !mayRun) {
      env.errors().push(kQzpalExecutable, {attrs.location->name});
      return nullptr;
    }
  }
  qzpliattrs open;
  open.mask = kQzpliMode | kQzpliLocation;
  open.mode = kQzpliRead;
  open.location = attrs.location;
  if ((attrs.mask & kQzpalName) && !attrs.name.empty()) {
    open.mask |= kQzpliName;
    open.name = attrs.name;
  }
  auto al = std::make_unique<qzpal>();
  al->session = &cx;
  al->ns = ns;
  al->storage = qzpliopen(env, &cx, open);
  if (!al->storage) {
    // Makes sure the caller finds some error behind the null result when opening pushed none.
    if (env.errors().count() == 0) env.errors().push(kQzpalNoDescriptor);
    return nullptr;
  }
  // The name is known only once the storage is open, so the duplicate check comes after opening
  // and has to close it again. The lookup also climbs to parent namespaces, except in a tool
  // session.
  if (qzpns00allfind(env, *ns, al->name())) {
    env.errors().push(kQzpalAttached, {al->name()});
    qzpliclose(env, al->storage, false);
    return nullptr;
  }
  // The default is the end of the list; placement 0 means the front. Placement 2 goes behind the
  // given position: in a list of four, position 1 gives index 2, position 9 is held to 4, and a
  // negative one gives 0.
  std::size_t at = ns->attached.count();
  if (attrs.mask & kQzpalPlacement) {
    al->placement = attrs.placement;
    if (attrs.placement == 0) {
      at = 0;
    } else if (attrs.placement == 2) {
      if (attrs.position < 0) at = 0;
      else at = std::min(static_cast<std::size_t>(attrs.position) + 1, ns->attached.count());
    }
  }
  if ((attrs.mask & kQzpalGivenName) && !attrs.givenName.empty()) al->givenName = attrs.givenName;
  qzpal* raw = al.release();  // the namespace's list holds it until qzpaldestroy
  // Inserted before the notification, so that from here on each failure can be undone with
  // qzpaldestroy, which takes the entry out of the list and frees it.
  ns->attached.insertAt(at, raw);
  if (common::MsgCode rc = qzpcxnotify(env, cx, raw, 0x4)) {
    qzpaldestroy(env, raw);
    (void)rc;
    return nullptr;
  }
  // The libraries its own rows name, in the same namespace.
  if (raw->storage && !raw->storage->attached.empty() &&
      qzpliatlibs(env, cx, *raw->storage, *ns)) {
    // Remembered because the destruction may push errors of its own; the cause is then pushed
    // again so that it is the last one the caller sees.
    const common::MsgCode rc = env.errors().last();
    qzpaldestroy(env, raw);
    if (env.errors().last() != rc) env.errors().push(rc);
    return nullptr;
  }
  // Done last, when nothing can fail any more, so a failed attach does not drop loaded units on
  // behalf of this library.
  forgetItems(env, *raw);
  return raw;
}

common::MsgCode qzpaldestroy(common::Env& env, qzpal* library) {
  if (!library) return env.errors().last();
  // Takes ownership back from the namespace's list: the library is freed on return, even when a
  // step below fails, and the caller's pointer is then dead.
  std::unique_ptr<qzpal> al(library);
  qzpcx& cx = *al->session;
  common::MsgCode first = 0;
  if (al->storage) {
    // Destroying one unit may take others with it: collect again each time.
    for (;;) {
      qzppu* victim = nullptr;
      unitint::forEachUnit(cx, [&](qzppu& u) {
        // Only units without a parent are picked, and just one per pass, as the list may have
        // changed after each destruction.
        if (!victim && !u.parent && u.library == al->storage.get()) victim = &u;
      });
      if (!victim) break;
      if (qzppudestroy(env, victim)) {
        env.errors().push(kQzpalDetach);
        first = kQzpalDetach;
        // Without this the same unit would be picked on the next pass and the loop would not end.
        victim->library = nullptr;  // it stays, no longer tied to the library
      }
    }
    // Sent while the library is still in the list and its storage open. Its error is kept only if
    // no earlier one was.
    if (common::MsgCode rc = qzpcxnotify(env, cx, al.get(), 0x8); rc && !first) first = rc;
  }
  al->ns->attached.removeItem(al.get());
  if (al->storage) {
    // Needs the storage, so it comes before the close.
    qzpnsrforgetlibrary(cx, *al->storage);
    if (common::MsgCode rc = qzpliclose(env, al->storage, true); rc && !first) first = rc;
  }
  return first;
}

common::MsgCode qzpalshutdown(common::Env& env, qzpns& ns) {
  common::MsgCode first = 0;
  // Ends even when destroying fails, because qzpaldestroy takes the entry off the list in any
  // case. The first error is the one returned.
  while (!ns.attached.empty())
    if (common::MsgCode rc = qzpaldestroy(env, ns.attached.at(ns.attached.count() - 1)); rc && !first)
      first = rc;
  return first;
}

common::MsgCode qzpallremove(common::Env& env, qzpcx& cx, std::string_view name) {
  // A hit from either lookup refuses the removal before anything is deleted.
  if (qzpcx00allfind(cx, name) || qzpcx04ollfind(cx, name)) {
    env.errors().push(kQzpalInUse, {std::string(name)});
    return kQzpalInUse;
  }
  // The location is a temporary that lives until the call returns. A failure adds the general
  // error after whatever the removal itself pushed.
  if (qzplilremove(env, cx, *common::Location::database(name, 1))) {
    env.errors().push(kQzpalNotDeleted, {std::string(name)});
    return kQzpalNotDeleted;
  }
  return 0;
}

}  // namespace qz
