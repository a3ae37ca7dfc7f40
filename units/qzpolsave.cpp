// Saving an open library: pending edits applied, the items deleted since the
// last save removed, every unit of the library's namespace written, the
// attachment rows rewritten, the storage flushed and closed (a library file
// is replaced by its written working file in one rename) and opened again.
//
// The storage keeps what the flush committed; everything before it runs in
// one store transaction that a failure rolls back. A failed save leaves the
// open library, its units, its rows and its deleted-item list as they were,
// and the library still modified.
#include <set>
#include <utility>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzpal.h"
#include "units/qzpep.h"
#include "units/qzpliat.h"
#include "units/qzpliitem.h"
#include "units/qzplilock.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzpolint.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace qz {

using common::Env;
using common::MsgCode;

namespace {

constexpr std::size_t kMaxRowName = 255;

MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

bool saved(const qzppu& u, const qzpli* storage) {
  if (u.is(kQzppuDebugStub) || u.is(kQzppuStoredStub) || u.is(kQzppuDependencyStub)) return false;
  return !u.library || u.library == storage;
}

// Encodes and writes one unit as the item of its name and kind.
MsgCode writeUnit(Env& env, qzpol& ol, qzppu& u, int mode, int o1, int o2, int o3,
                  std::set<std::pair<std::string, std::uint32_t>>& written) {
  auto name = qzppugname(env, *ol.session, u);
  if (!name) return env.errors().last() ? env.errors().last() : push(env, kQzppuNoName);
  std::array<std::uint32_t, 2> words = u.storedWords;
  if (words[0] == 0) words = ol.storage->decoding;
  if (o2) {
    words[0] |= 0x80000000u;
    words[1] |= 0x20000u;
  }
  if (o1) {
    words[0] |= 0x80000000u;
    words[1] |= 0x40000u;
  }
  if (o3) {
    words[0] |= 0x80000000u;
    words[1] |= 0x20000000u;
  }
  auto bytes = qzpepsencode(env, u, qzpepoptions{words[0], words[1], 0}, mode != 2);
  if (!bytes) return env.errors().last();
  if (MsgCode rc = qzpliinsert(env, *ol.storage, *name, u.kind, *bytes)) return rc;
  written.emplace(*name, u.kind);
  return 0;
}

// Locks every open database library of the session again after a commit.
MsgCode relock(Env& env, qzpcx& cx) {
  MsgCode refused = 0;
  if (!cx.namespaces) return 0;
  for (std::size_t n = cx.namespaces->count(); n-- > 0;) {
    qzpns* ns = cx.namespaces->at(n);
    for (std::size_t i = ns->open.count(); i-- > 0;) {
      qzpol* ol = ns->open.at(i);
      if ((ol->flags & kQzpolClosing) || !ol->storage || !ol->storage->database ||
          !ol->storage->writable())
        continue;
      if (qzplilock(env, *ol->storage->database, *ol->storage)) {
        env.errors().pop();
        refused = push(env, kQzpolRelock, {ol->name()});
      }
    }
  }
  return refused;
}

// Name resolution forgets the items it found in the storage about to close.
void forgetItems(qzpol& ol) {
  if (ol.session && ol.storage) qzpnsrforgetlibrary(*ol.session, *ol.storage);
}

// The storage opened again for writing at its location, under its name.
MsgCode reopen(Env& env, qzpol& ol, const common::LocationRef& location, const std::string& name) {
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = location;
  a.name = name;
  std::unique_ptr<qzpli> fresh = qzpliopen(env, ol.session, a);
  if (!fresh) return env.errors().last() ? env.errors().last() : push(env, kQzpolNoStorage, {ol.name()});
  ol.storage = std::move(fresh);
  return 0;
}

// A storage whose file could not be replaced at an earlier save: the same
// replacement is tried again, and the library opened again.
MsgCode settleEarlierSave(Env& env, qzpol& ol) {
  if (!ol.storage || ol.storage->session) return 0;
  qzpli* old = ol.storage.get();
  auto location = std::make_shared<common::Location>(*old->location);
  const std::string name = old->name();
  std::vector<qzpliat> rows = old->attached;
  forgetItems(ol);
  if (MsgCode rc = qzpliclose(env, ol.storage, true)) return rc;
  if (MsgCode rc = reopen(env, ol, location, name)) {
    ol.ownRows = std::move(rows);
    return rc;
  }
  for (std::size_t i = 0; i < ol.ns->units.count(); ++i)
    if (qzppu* u = ol.ns->units.at(i)) qzppuchown(env, *u, old, ol.storage.get());
  olint::linkRows(ol);
  return 0;
}

}  // namespace

MsgCode qzpolsave(Env& env, qzpol* library, int mode, int option1, int option2) {
  return qzpolxsave(env, library, mode, option1, option2, 0);
}

MsgCode qzpolxsave(Env& env, qzpol* library, int mode, int o1, int o2, int o3) {
  if (!library) return push(env, kQzpolNull);
  qzpol& ol = *library;
  qzpcx& cx = *ol.session;
  qzpns& ns = *ol.ns;
  const std::string name = ol.name();
  // 2: pending edits applied, last unit first.
  for (std::size_t i = ns.units.count(); i-- > 0;) {
    qzppu* u = ns.units.at(i);
    if (!u) continue;
    int pending = 0;
    if (u->openCopy) qzppummodified(env, *u, 1, pending);
    if (!pending) continue;
    if (mode == 2) {
      auto unitName = qzppugname(env, cx, *u).value_or(std::string());
      std::string_view args[] = {unitName};
      int yes = 0;
      if (MsgCode rc = qzpcxconfirm(env, cx, kQzppuNoName, args, yes)) return rc;
      if (!yes) continue;
    }
    if (qzppuapply(env, *qzppulast(u)) == kQzppuFailed) return env.errors().last();
  }
  // 3, 4.
  if (!ol.modified()) {
    olint::notify(env, ol, kQzpolEvSaved);
    return 0;
  }
  if (mode == 2) {
    std::string_view args[] = {name};
    int yes = 0;
    if (MsgCode rc = qzpcxconfirm(env, cx, kQzpolAskSave, args, yes)) return rc;
    if (!yes) return 0;
  }
  // 6: a library without a place.
  if (!ol.storage) {
    push(env, kQzpolNoStorage, {name});
    olint::notify(env, ol, kQzpolEvNoStorage);
    return kQzpolNoStorage;
  }
  if (MsgCode rc = settleEarlierSave(env, ol)) return rc;
  // Another program saved the file since it was opened here: writing ours
  // over it would drop its units without a word.
  if (MsgCode rc = qzpliworkcheck(env, *ol.storage)) return rc;
  // 5: the version counts the save; a failure takes it back.
  if (MsgCode rc = qzpli39incver(env, &cx, *ol.storage)) return rc;
  // What the store may throw away on a failed write, kept to put back.
  const std::vector<qzpliat> rowsBefore = ol.rows();
  auto failed = [&](MsgCode rc) {
    if (ol.storage) {
      common::ErrorFrame frame(env.errors());
      qzpli40decver(env, &cx, *ol.storage);
      ol.storage->attached = rowsBefore;
    } else {
      ol.ownRows = rowsBefore;
    }
    ol.flags |= kQzpolModifiedFlag;
    return rc ? rc : env.errors().last();
  };
  // 7: where the storage is.
  auto location = std::make_shared<common::Location>(*ol.storage->location);
  location->storeSession.reset();
  // 8: items deleted since the last save.
  for (auto it = ns.deleted.rbegin(); it != ns.deleted.rend(); ++it)
    if (MsgCode rc = qzpliremove(env, *ol.storage, it->name, it->kind)) return failed(rc);
  // 9: every unit, whether or not it changed.
  std::set<std::pair<std::string, std::uint32_t>> written;
  for (std::size_t i = ns.units.count(); i-- > 0;) {
    qzppu* u = ns.units.at(i);
    if (!u || !saved(*u, ol.storage.get())) continue;
    if (MsgCode rc = writeUnit(env, ol, *u, mode, o1, o2, o3, written)) return failed(rc);
  }
  // Items no unit of the library stands for any more (a unit renamed or
  // gone without the deleted-item list hearing of it) go as well, so the
  // storage holds exactly the library's units.
  {
    std::vector<std::pair<std::string, std::uint32_t>> stale;
    for (const qzplic& item : ol.storage->items)
      if (!written.count({item.name, item.kind}) && !qzpns05pufind(env, &ns, item.name, item.kind))
        stale.emplace_back(item.name, item.kind);
    for (const auto& [itemName, kind] : stale)
      if (MsgCode rc = qzpliremove(env, *ol.storage, itemName, kind)) return failed(rc);
  }
  // 10: the attachment rows, numbered 1, 2, 3 ... in list order.
  const std::vector<qzpliat> rows = ol.rows();
  if (MsgCode rc = qzpliatremove(env, *ol.storage)) return failed(rc);
  bool rowRefused = false;
  std::uint32_t itemid = 0;
  for (const qzpliat& row : rows) {
    if (row.libname.size() > kMaxRowName) {
      push(env, kQzpolRowName, {row.libname.substr(0, 64)});
      rowRefused = true;
      continue;
    }
    if (MsgCode rc = qzpliatinsert(env, *ol.storage, row, ++itemid)) return failed(rc);
  }
  // 11: attachments of this library elsewhere in the session let go of it.
  auto detached = qzplidtach(env, cx, ol.storage->name());
  if (!detached) return failed(env.errors().last());
  auto reattach = [&] {
    common::ErrorFrame frame(env.errors());
    qzpliattach(env, cx, *detached);
  };
  // 12: flushed (committed).
  if (MsgCode rc = qzplifrc(env, ol.storage.get())) {
    reattach();
    return failed(rc);
  }
  ns.deleted.clear();
  // 13: closed, keeping what was written. A library file that cannot be
  // replaced keeps its working file (named by the error) and the open
  // library keeps the handle, so that the next save tries again.
  std::vector<qzppu*> members;  // the units that belong to the storage
  for (std::size_t i = 0; i < ns.units.count(); ++i)
    if (qzppu* u = ns.units.at(i); u && saved(*u, ol.storage.get())) members.push_back(u);
  auto orphan = [&] {
    for (qzppu* u : members) u->library = nullptr;
    ol.ownRows = rows;
  };
  const std::string storageName = ol.storage->name();
  forgetItems(ol);
  if (MsgCode rc = qzpliclose(env, ol.storage, true)) {
    if (rc != kQzpliNotMoved) {
      ol.storage.reset();
      orphan();
    }
    reattach();
    ol.flags |= kQzpolModifiedFlag;
    return rc;
  }
  // 14: opened again for writing; the units move to the new handle.
  if (MsgCode rc = reopen(env, ol, location, storageName)) {
    orphan();
    reattach();
    ol.flags |= kQzpolModifiedFlag;
    return rc;
  }
  for (qzppu* u : members) u->library = ol.storage.get();
  // 15, 16.
  MsgCode locked = relock(env, cx);
  olint::linkRows(ol);
  reattach();
  if (locked) {
    ol.flags |= kQzpolModifiedFlag;
    return locked;
  }
  // 17.
  if (rowRefused) {
    common::ErrorFrame frame(env.errors());
    qzpli40decver(env, &cx, *ol.storage);
    ol.flags |= kQzpolModifiedFlag;
    return kQzpolRowName;
  }
  ol.flags &= ~kQzpolModifiedFlag;
  ol.newLibrary = false;
  for (std::size_t i = ns.units.count(); i-- > 0;) {
    qzppu* u = ns.units.at(i);
    if (!u) continue;
    int pending = 0;
    if (u->openCopy) qzppummodified(env, *u, 1, pending);
    if (pending) ol.flags |= kQzpolModifiedFlag;
    else u->setFlag(kQzppuModified, false);
  }
  olint::notify(env, ol, kQzpolEvSaved);
  return 0;
}

}  // namespace qz
