// Open libraries: a library opened for editing.
#include "units/qzpol.h"

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "units/qzpal.h"
#include "units/qzpliat.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzpolint.h"
#include "units/qzppa.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace qz {

using common::Env;
using common::MsgCode;

namespace {

// Returns the code it pushes, so a caller can report and leave in one statement.
MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

// Climbs from an edit copy to the unit it was made from. Copies are not in their namespace's list,
// so a change to one has to be counted for its base. A null unit stays null.
qzppu* baseOf(qzppu* unit) {
  while (unit && unit->parent) unit = unit->parent;
  return unit;
}

// The LIBNAME of the row a new attachment gets: for a file the name the
// attachment was made with (else its file), for a database the library's.
std::string rowName(const qzpal& al) {
  if (al.storage && al.storage->isFile()) {
    if (al.givenName) return *al.givenName;
    return al.storage->location->name;
  }
  return al.name();
}

// Takes the text for the row's location from the session's messages, 73 for a file and 15
// otherwise. A failed or empty lookup falls back to the fixed English word, and the frame keeps
// that failure off the caller's error stack.
std::string rowLocation(Env& env, qzpcx& cx, const qzpal& al) {
  std::string text;
  const common::MsgCode code = common::msgcode("qzikw", al.storage && al.storage->isFile() ? 73 : 15);
  common::ErrorFrame frame(env.errors());
  if (qzpstfind(env, cx, 0, code, text, 127) || text.empty())
    text = al.storage && al.storage->isFile() ? "FILESYSTEM" : "DATABASE";
  return text;
}

// Keeps the rows in the resolution order of the attachments. The position moves past the last row
// of each library attached before the new one. With A, B, C attached and rows for A and C, adding
// B stops the walk after A with the position at 1, which gives A, B, C. With no earlier rows the
// new one goes to the front.
void attachedRow(Env& env, qzpol& ol, qzpal& al) {
  std::vector<qzpliat>& rows = ol.rows();
  // After the rows of the libraries placed before it.
  std::size_t at = 0;
  for (std::size_t i = 0; i < ol.ns->attached.count(); ++i) {
    qzpal* before = ol.ns->attached.at(i);
    if (before == &al) break;
    for (std::size_t j = at; j < rows.size(); ++j)
      if (rows[j].library == before) at = j + 1;
  }
  qzpliat row;
  // A library without storage has no id or owner yet. Its rows carry 0 and an empty string until
  // qzpolset gives it storage and stamps them.
  row.modid = ol.storage ? ol.storage->row.modid : 0;
  row.owner = ol.storage ? ol.storage->row.owner : std::string();
  row.libname = rowName(al);
  row.location = rowLocation(env, *ol.session, al);
  row.library = &al;
  rows.insert(rows.begin() + static_cast<long>(std::min(at, rows.size())), std::move(row));
}

// A unit of the library deleted by the user: its item goes at the save.
MsgCode unitGone(Env& env, void* data, std::uint32_t, void* sender, void*) {
  qzpol& ol = *static_cast<qzpol*>(data);
  auto* unit = static_cast<qzppu*>(sender);
  // When the library or its namespace goes, its units go too, and those must not be recorded as
  // deletions by the user.
  if ((ol.flags & kQzpolClosing) || !ol.ns || (ol.ns->flags & kQzpnsDestroying)) return 0;
  // Only a base unit still in this namespace and bound to this storage has an item to remove. Edit
  // copies and units bound to no storage or another one are passed over.
  if (unit->parent || unit->ns != ol.ns || !unit->library || unit->library != ol.storage.get())
    return 0;
  // The unit is about to go, so its name and kind are copied now. If no name can be had, no
  // deletion is recorded, but the library still counts as modified.
  if (auto name = qzppugname(env, *ol.session, *unit)) ol.ns->deleted.push_back({*name, unit->kind});
  ol.flags |= kQzpolModifiedFlag;
  return 0;
}

// Looks for the observer before adding it, because a unit can come here both from the load in
// qzpolcreate and from a new-unit event. Adding it twice would record one deletion twice.
void follow(qzpol& ol, qzppu& unit) {
  if (!unit.observers.find(kQzppuEvDestroy, unitGone, &ol))
    unit.observers.add(kQzppuEvDestroy, unitGone, &ol);
}

// Turns session events into the library's modified state. The session reports for all its
// namespaces, so each branch first checks that the sender belongs to this one.
MsgCode watcher(Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  qzpol& ol = *static_cast<qzpol*>(data);
  if (ol.flags & kQzpolClosing) return 0;
  constexpr std::uint32_t kUnitEvents = 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x80 | 0x8000000;
  // For these two bits the sender is an attached library, for the others a unit, so they must be
  // handled before the cast to a unit below.
  if (bits & (0x4 | 0x8)) {
    auto* al = static_cast<qzpal*>(sender);
    if (!al || al->ns != ol.ns) return 0;
    if (bits & 0x4) {
      attachedRow(env, ol, *al);
    } else {
      std::vector<qzpliat>& rows = ol.rows();
      std::erase_if(rows, [&](const qzpliat& r) { return r.library == al; });
    }
    ol.flags |= kQzpolModifiedFlag;
    return 0;
  }
  if (!(bits & kUnitEvents)) return 0;
  qzppu* unit = baseOf(static_cast<qzppu*>(sender));
  if (!unit || unit->ns != ol.ns) return 0;
  // An event that also carries the destroy bit concerns a unit that is going, so no observer is
  // put on it.
  if ((bits & kQzpcxEvNewUnit) && !(bits & kQzpcxEvDestroy)) follow(ol, *unit);
  ol.flags |= kQzpolModifiedFlag;
  return 0;
}

// For failures in qzpolcreate before the namespace exists, when qzpoldestroy is not yet used. The
// frame keeps errors of the close from covering the cause, and the storage is let go even if
// closing fails.
void closeStorage(Env& env, qzpol& ol) {
  if (!ol.storage) return;
  common::ErrorFrame frame(env.errors());
  if (qzpliclose(env, ol.storage, false)) ol.storage.reset();
}

}  // namespace

namespace olint {

MsgCode notify(Env& env, qzpol& ol, std::uint32_t events) {
  return qzpcxnotify(env, *ol.session, &ol, events);
}

// The mask is the union of the bits watcher handles: 0x4 and 0x8 for attachments plus its unit
// events. A new event has to be added in both places.
void watch(qzpol& ol) {
  if (ol.session->observers) ol.session->observers->add(0x80000ff, watcher, &ol);
}

// Must run before the library is freed, since the session's observer list holds its plain address.
void unwatch(qzpol& ol) {
  if (ol.session->observers) ol.session->observers->remove(&ol);
}

// Binds the stored rows to the attached libraries by name, accepting either the name a new row
// would get or the library's own. The first match in resolution order wins. Links are cleared
// first, so a row whose library is not attached ends up null.
void linkRows(qzpol& ol) {
  for (qzpliat& row : ol.rows()) {
    row.library = nullptr;
    for (std::size_t i = 0; ol.ns && i < ol.ns->attached.count(); ++i) {
      qzpal* al = ol.ns->attached.at(i);
      if (rowName(*al) == row.libname || al->name() == row.libname) {
        row.library = al;
        break;
      }
    }
  }
}

}  // namespace olint

qzpol::qzpol() = default;
qzpol::~qzpol() = default;

std::string qzpol::name() const { return ns && ns->name ? *ns->name : std::string(); }

// Searches the open libraries of all namespaces of the session, whereas qzpollfind looks only in
// the current one. Returns the first match.
qzpol* qzpcx04ollfind(qzpcx& cx, std::string_view name) {
  if (!cx.namespaces) return nullptr;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    const qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->open.count(); ++j)
      if (ns->open.at(j)->name() == name) return ns->open.at(j);
  }
  return nullptr;
}

qzpol* qzpollfind(qzpcx& cx, std::string_view name) {
  if (!cx.currentNamespace) return nullptr;
  const qzpns& ns = *cx.currentNamespace;
  for (std::size_t j = 0; j < ns.open.count(); ++j)
    if (ns.open.at(j)->name() == name) return ns.open.at(j);
  return nullptr;
}

// Builds the library in steps whose order matters: name, storage, namespace, attached libraries,
// units, and the watch last. Until the library is listed in its parent it is held by a local owner
// and a failure just closes the storage; after that the parent lists it and failures go through
// qzpoldestroy. Returns nullptr on failure.
qzpol* qzpolcreate(Env& env, qzpcx& cx, qzpolattrs& attrs) {
  auto owned = std::make_unique<qzpol>();
  qzpol* ol = owned.get();
  ol->session = &cx;
  // 2: the name, given or generated.
  const bool generated = !(attrs.mask & kQzpolName) || attrs.name.empty();
  std::string name;
  if (generated) {
    auto g = qzpnsgname(env, cx);
    if (!g) return nullptr;
    name = *g;
  } else {
    name = attrs.name;
  }
  // 3: the library-open record.
  qzpliattrs open;
  if (attrs.mask & kQzpolLibrary) {
    // Only mode, location and name are taken over from the caller's library attributes. The direct
    // location, mode and non-empty name, where given, replace them below.
    open.mask = attrs.library.mask & (kQzpliMode | kQzpliLocation | kQzpliName);
    open.mode = attrs.library.mode;
    open.location = attrs.library.location;
    open.name = attrs.library.name;
  }
  if ((attrs.mask & kQzpolLocation) && attrs.location) {
    int type = 0;
    {
      // Errors of the type check are dropped: a file whose type cannot be told is left for the
      // open itself to judge, and only a recognised executable is refused here.
      common::ErrorFrame frame(env.errors());
      qzppagftype(env, std::nullopt, attrs.location.get(), type);
    }
    if (type == kQzppaExecutable) {
      push(env, kQzpolExecutable, {attrs.location->name});
      return nullptr;
    }
    open.mask |= kQzpliLocation;
    open.location = attrs.location;
  }
  if (attrs.mask & kQzpolMode) {
    open.mask |= kQzpliMode;
    open.mode = attrs.mode;
  }
  if (!generated) {
    open.mask |= kQzpliName;
    open.name = name;
  }
  const bool isNew = (attrs.mask & kQzpolNew) && attrs.newLibrary;
  // 4: the storage.
  if (!isNew) {
    // This covers the whole session, while qzpnscreate refuses only a name already taken in the
    // same parent.
    if (qzpcx04ollfind(cx, name)) {
      push(env, kQzpolOpen, {name});
      return nullptr;
    }
    if (!(open.mask & kQzpliLocation) || !open.location) {
      push(env, common::msgcode("qzpli", 25));
      return nullptr;
    }
    // A file is opened under a name even when the caller gave none, so the generated one is used.
    // For another kind of location the name stays unset.
    if (open.location->kind == common::Location::Kind::File && !(open.mask & kQzpliName)) {
      open.mask |= kQzpliName;
      open.name = name;
    }
    if (!(open.mask & kQzpliMode)) {
      open.mask |= kQzpliMode;
      open.mode = kQzpliWrite;
    }
    ol->storage = qzpliopen(env, &cx, open);
    if (!ol->storage) {
      // Makes sure a failed open leaves at least one message, without covering a more exact one.
      if (env.errors().count() == 0) push(env, kQzpolNoDescriptor);
      return nullptr;
    }
  } else {
    // A new library counts as modified from the start, so closing it in a mode other than 1 tries
    // to save it. Without a location it begins with no storage.
    ol->flags |= kQzpolModifiedFlag;
    ol->newLibrary = true;
    if (open.mask & kQzpliLocation) {
      if (!(open.mask & kQzpliMode)) {
        open.mask |= kQzpliMode;
        open.mode = kQzpliCreate;
      }
      if (!(open.mask & kQzpliName)) {
        open.mask |= kQzpliName;
        open.name = name;
      }
      ol->storage = qzpliopen(env, &cx, open);
      if (!ol->storage) {
        if (env.errors().count() == 0) push(env, kQzpolNoDescriptor);
        return nullptr;
      }
    }
  }
  if (attrs.mask & kQzpolCallerWord) ol->callerWord = attrs.callerWord;
  // 6, 7: the namespace, below the given parent or the current namespace.
  qzpns* parent = (attrs.mask & kQzpolNamespace) && attrs.ns ? attrs.ns : cx.currentNamespace;
  for (int tries = 0;; ++tries) {
    qzpnsattrs na;
    na.mask = kQzpnsName | kQzpnsParent | kQzpnsOwner;
    na.name = name.c_str();
    na.parent = parent;
    na.owner = reinterpret_cast<std::uintptr_t>(ol);
    ol->ns = qzpnscreate(env, cx, na);
    if (ol->ns) break;
    // Only a generated name that the parent already has is worth another try; a name given by the
    // caller fails at once. The limit ends the loop if generated names keep colliding.
    if (!generated || env.errors().last() != kQzpnsNameTaken || tries >= 1000) {
      closeStorage(env, *ol);
      return nullptr;
    }
    // Takes off the name-taken error, so that a later success leaves no message behind.
    env.errors().pop();
    auto g = qzpnsgname(env, cx);
    if (!g) {
      closeStorage(env, *ol);
      return nullptr;
    }
    name = *g;
  }
  // 8: listed in the parent; from here on a failure closes it without
  // saving, the cause staying on top of the stack.
  parent->open.append(owned.release());
  auto fail = [&]() -> qzpol* {
    if (env.errors().count() == 0) push(env, kQzpliInternal, {name});
    common::ErrorFrame frame(env.errors());
    qzpoldestroy(env, ol, 1);
    return nullptr;
  };
  // 9: the libraries its rows name.
  if (ol->storage)
    if (qzpliatlibs(env, cx, *ol->storage, *ol->ns)) return fail();
  // 10: its units.
  if (ol->storage && !isNew) {
    const auto items = qzplicmatch(*ol->storage, "*", kQzpliSpecsFirst);
    // Names and kinds are copied so that the loop does not depend on the item pointers while
    // loading goes on.
    std::vector<std::pair<std::string, std::uint32_t>> wanted;
    for (const qzplic* item : items) wanted.emplace_back(item->name, item->kind);
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it) {
      // One load can bring in several units, so an item may already have its unit by the time its
      // turn comes.
      if (qzpns05pufind(env, ol->ns, it->first, it->second)) continue;
      std::vector<qzppu*> units =
          qzplipuload(env, cx, ol->ns, *ol->storage, it->first, it->second,
                      {kQzppuStoredWordDefault, kQzppuStoredWordDefault, kQzppuStoredWordDefault},
                      false);
      if (units.empty()) return fail();
      for (qzppu* u : units) {
        // Ties the unit to this storage so that unitGone recognises its deletion, and clears the
        // modified mark because loading is not a change.
        follow(*ol, *u);
        u->library = ol->storage.get();
        u->setFlag(kQzppuModified, false);
      }
    }
  }
  // 11: units compiled against an older state of an attached library.
  if (ol->storage && cx.canCompile) {
    for (std::size_t i = 0; i < ol->ns->attached.count(); ++i) {
      qzpal* al = ol->ns->attached.at(i);
      if (!al->storage) continue;
      int order = 0;
      {
        common::ErrorFrame frame(env.errors());
        if (qzplinewer(env, *ol->storage, *al->storage, order)) continue;
      }
      // A negative order means this library is older than the attached one. One such attachment is
      // enough: all units of this storage are invalidated and the search ends.
      if (order >= 0) continue;
      for (std::size_t u = ol->ns->units.count(); u-- > 0;) {
        qzppu* unit = ol->ns->units.at(u);
        if (unit && unit->library == ol->storage.get()) qzppuinvalidate(env, *unit, true, true);
      }
      break;
    }
  }
  // Units saved compiled are compiled again from their source, before the
  // watch begins (so the library stays unchanged); one that no longer
  // compiles stays invalid, its messages left for when it is used.
  if (ol->storage && !isNew && cx.canCompile) {
    // Collected first because compiling may change the unit list. For the same reason each pointer
    // is checked against the list before it is used.
    std::vector<qzppu*> saved;
    for (qzppu* u : ol->ns->units)
      if (u && u->is(kQzppuSavedCompiled)) saved.push_back(u);
    for (qzppu* u : saved) {
      if (!ol->ns->units.contains(u)) continue;
      u->setFlag(kQzppuSavedCompiled, false);
      if (qzppucompiledunit(*u)) continue;
      common::ErrorFrame quiet(env.errors());
      qzppucompile(env, *u);
      u->setFlag(kQzppuModified, false);
    }
  }
  // 12, 13.
  olint::watch(*ol);
  if (isNew) olint::notify(env, *ol, kQzpolEvCreated);
  olint::notify(env, *ol, kQzpolEvOpened);
  return ol;
}

// Mode 1 closes without saving; other modes save a modified library first. If that save fails with
// a message, the library stays open and usable. Past that point it is freed whatever else fails,
// and the result is that of closing the storage, so a nonzero code alone does not tell whether the
// pointer is still valid.
MsgCode qzpoldestroy(Env& env, qzpol* library, int mode) {
  if (!library) return 0;
  qzpol& ol = *library;
  if (mode != 1 && ol.modified()) {
    if (MsgCode rc = qzpolsave(env, library, mode, 0, 0); rc && env.errors().count() > 0)
      return rc;
  }
  // Observers hear of the closing while the namespace and units are still whole. Then the watch
  // ends and the flag is set, so that the teardown below is not taken for edits.
  olint::notify(env, ol, kQzpolEvClosing);
  olint::unwatch(ol);
  ol.flags |= kQzpolClosing;
  if (ol.ns) {
    qzpns* ns = ol.ns;
    if (ns->parent) ns->parent->open.removeItem(&ol);
    // The units' observers hold the library's address. They are removed before the units are
    // destroyed, and a unit that survives a failed destruction keeps no pointer to a freed
    // library.
    for (std::size_t i = 0; i < ns->units.count(); ++i)
      if (qzppu* u = ns->units.at(i)) u->observers.remove(&ol);
    ns->deleted.clear();
    // The namespace may outlive the library if its destruction fails, so it must not go on naming
    // it as owner.
    ns->owner = 0;
    if (MsgCode rc = qzpnsdestroy(env, ns)) {
      // The namespace stays with what could not go; the library is closed.
      (void)rc;
    }
    ol.ns = nullptr;
  }
  std::unique_ptr<qzpol> owned(library);
  MsgCode rc = 0;
  if (ol.storage) {
    rc = qzpliclose(env, ol.storage, false);
    ol.storage.reset();
  }
  return rc;
}

// Gives the session a hook for closing a library. It uses mode 1, so changes not yet saved are
// dropped.
void qzpolinstall(qzpcx& cx) {
  cx.closeLibrary = [](Env& env, qzpol& library) { return qzpoldestroy(env, &library, 1); };
}

// Closes the open libraries from the last to the first, saving modified ones, and goes on after a
// failure. Returns the first error met, or 0.
MsgCode qzpolshutdown(Env& env, qzpns& ns) {
  MsgCode first = 0;
  while (!ns.open.empty()) {
    qzpol* ol = ns.open.at(ns.open.count() - 1);
    MsgCode rc = qzpoldestroy(env, ol, 2);
    // The first call may have freed the library, so only its address is compared. Still being
    // listed means the save stopped the close.
    if (rc && ns.open.contains(ol)) {
      // Its save failed: it is closed without saving all the same.
      rc = qzpoldestroy(env, ol, 1) ? env.errors().last() : rc;
    }
    if (rc && !first) first = rc;
  }
  return first;
}

// Closes the library without saving and opens it again from its location in write mode. The result
// is a new object, so the caller must use the updated pointer and drop any other pointers to the
// old library, its namespace or its units. An unmodified library is left as it is.
MsgCode qzpolrevert(Env& env, qzpol*& library) {
  if (!library) return push(env, kQzpolNull);
  qzpol& ol = *library;
  if (!ol.storage) return push(env, kQzpolNotStored);
  if (!ol.modified()) return 0;
  qzpcx& cx = *ol.session;
  // Everything needed to open the library again is copied here, since the old library is freed by
  // the close below.
  const std::string name = ol.name();
  const bool current = cx.currentNamespace == ol.ns;
  auto location = std::make_shared<common::Location>(*ol.storage->location);
  // The copy must not bring along the store session of the storage being closed.
  location->storeSession.reset();
  qzpns* parent = ol.ns->parent;
  if (MsgCode rc = qzpoldestroy(env, library, 1)) return rc;
  library = nullptr;
  qzpolattrs a;
  a.mask = kQzpolNamespace | kQzpolName | kQzpolLocation | kQzpolMode;
  a.ns = parent;
  a.name = name;
  a.location = location;
  a.mode = kQzpliWrite;
  library = qzpolcreate(env, cx, a);
  if (!library) return env.errors().last();
  // Destroying the old namespace handed "current" to its parent, so it is given back here.
  if (current) return qzpnscurrent(env, library->ns);
  return 0;
}

// Fills only the fields whose bits are set. Without storage, the location comes back null and the
// version and library caller word 0, while the library attributes are left untouched.
MsgCode qzpolget(Env& env, qzpol* library, qzpolattrs& a) {
  if (!library) return push(env, kQzpolNull);
  qzpol& ol = *library;
  if (a.mask & kQzpolNamespace) a.ns = ol.ns;
  if (a.mask & kQzpolStorage) a.storage = ol.storage.get();
  if (a.mask & kQzpolNew) a.newLibrary = ol.newLibrary ? 1 : 0;
  if (a.mask & kQzpolCallerWord) a.callerWord = ol.callerWord;
  if ((a.mask & kQzpolLibrary) && ol.storage)
    if (MsgCode rc = qzpliget(env, ol.storage.get(), a.library)) return rc;
  if (a.mask & kQzpolName) a.name = ol.name();
  // The length is set when either bit is given, so a caller may ask for it alone.
  if (a.mask & (kQzpolPath | kQzpolPathLength)) {
    std::string path = ol.ns ? qzpnspath(env, *ol.ns) : std::string();
    a.pathLength = path.size();
    if (a.mask & kQzpolPath) a.path = std::move(path);
  }
  if (a.mask & kQzpolModified) a.modified = ol.modified() ? 1 : 0;
  if (a.mask & kQzpolLocation) a.location = ol.storage ? ol.storage->location : nullptr;
  if (a.mask & kQzpolLibraryCallerWord) a.libraryCallerWord = ol.storage ? ol.storage->callerWord : 0;
  if (a.mask & kQzpolRows) a.rows = ol.rows();
  if (a.mask & kQzpolVersion) a.version = ol.storage ? ol.storage->row.modVer : 0;
  return 0;
}

// Refused bits are checked before anything changes, so a mixed request fails as a whole. Storage
// is handled before the library attributes and rows, so those given in the same call reach the new
// storage.
MsgCode qzpolset(Env& env, qzpol* library, qzpolattrs& a) {
  if (!library) return push(env, kQzpolNull);
  qzpol& ol = *library;
  constexpr std::uint32_t kRefused = kQzpolNamespace | kQzpolNew | kQzpolName | kQzpolPath |
                                     kQzpolModified | kQzpolLocation | kQzpolMode |
                                     kQzpolLibraryCallerWord | kQzpolPathLength | kQzpolVersion;
  if (a.mask & kRefused) return push(env, kQzpolRefused);
  if (!a.mask) return 0;
  ol.flags |= kQzpolModifiedFlag;
  if (a.mask & kQzpolStorage) {
    // A new place: the rows kept so far go with it.
    std::vector<qzpliat> rows = std::move(ol.rows());
    if (ol.storage) {
      // Name resolution forgets the items it found there.
      if (ol.session) qzpnsrforgetlibrary(*ol.session, *ol.storage);
      common::ErrorFrame frame(env.errors());
      qzpliclose(env, ol.storage, false);
      ol.storage.reset();
    }
    // Takes ownership from the caller's attributes. A null storage leaves the library without a
    // place, and its rows are then kept in the library itself.
    ol.storage = std::move(a.giveStorage);
    ol.ownRows.clear();
    if (ol.storage) {
      // The rows still carry the id and owner of the old place and must match the row of the new
      // one.
      for (qzpliat& r : rows) {
        r.modid = ol.storage->row.modid;
        r.owner = ol.storage->row.owner;
      }
      ol.storage->attached = std::move(rows);
      if (ol.ns)
        for (std::size_t i = 0; i < ol.ns->units.count(); ++i)
          if (qzppu* u = ol.ns->units.at(i); u && !u->library) u->library = ol.storage.get();
    } else {
      ol.ownRows = std::move(rows);
    }
  }
  if (a.mask & kQzpolCallerWord) ol.callerWord = a.callerWord;
  if ((a.mask & kQzpolLibrary) && ol.storage)
    if (MsgCode rc = qzpliset(env, ol.session, ol.storage.get(), a.library)) return rc;
  if (a.mask & kQzpolRows) ol.rows() = a.rows;
  return 0;
}

// Returns 1 when the library was stored at a lower version than the session's: with a session
// level of 5, a stored 4 gives 1 and a stored 5 gives 0. A library without storage gives 0.
int qzpolv1v2(const qzpol& library) {
  if (!library.storage) return 0;
  const std::uint32_t level = library.session->libraryVersion;
  return library.storage->row.qzVer < level ? 1 : 0;
}

// Removes only the last row of that name: from A, B, A, removing A leaves A, B. The attachment
// itself is not touched, and a name without a row also returns 0.
MsgCode qzpolunattach(Env&, qzpol& library, std::string_view name) {
  std::vector<qzpliat>& rows = library.rows();
  for (std::size_t i = rows.size(); i-- > 0;)
    if (rows[i].libname == name) {
      rows.erase(rows.begin() + static_cast<long>(i));
      return 0;
    }
  return 0;
}

}  // namespace qz
