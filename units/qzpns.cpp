// Namespaces: named registries of program units, attached libraries and open libraries.
#include "units/qzpns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "common/env.h"
#include "common/errors.h"
#include "foundation/qzpcx.h"
#include "foundation/qzxst.h"
#include "nls/nls.h"
#include "units/qzpal.h"
#include "units/qzpcb.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzpnsidx.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// A length of 0 means the text ends at its NUL, so `text` must not be null, and a caller that
// knows the length need not terminate it.
std::string textOf(const char* text, std::size_t length) {
  return std::string(text, length ? length : std::strlen(text));
}

// Reports and returns the same code, so a caller can fail in one statement.
common::MsgCode fail(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// A namespace is owned by exactly one list: its parent's children or, without a parent, the
// session's roots. Other pointers to it are plain ones that have to be cleared before it is freed.
std::vector<std::unique_ptr<qzpns>>& ownerList(qzpns& ns) {
  return ns.parent ? ns.parent->children : ns.session->namespaceRoots;
}

// Takes the namespace out of the list that owns it and hands it back.
std::unique_ptr<qzpns> detach(qzpns& ns) {
  auto& list = ownerList(ns);
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &ns; });
  if (it == list.end()) return nullptr;
  // Moved out before the erase, so that the erase destroys an empty pointer and the caller decides
  // when the namespace dies.
  std::unique_ptr<qzpns> owned = std::move(*it);
  list.erase(it);
  return owned;
}

// Registered by qzpns09puadd with the namespace as `data`. The unit list holds plain pointers, so
// a dying unit has to leave it here, and the name index is told because its entries may name that
// unit.
common::MsgCode onUnitDestroyed(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  static_cast<qzpns*>(data)->units.removeItem(static_cast<qzppu*>(sender));
  qzpnsidxchanged();
  return 0;
}

}  // namespace

// Compares exactly, case included, so callers fold unquoted names first. A child without a name
// does not match, not even an empty `name`.
qzpns* qzpnschild(const qzpns& ns, std::string_view name) {
  for (const auto& c : ns.children)
    if (c->name && *c->name == name) return c.get();
  return nullptr;
}

// Every check comes before the namespace is built, so a refused call changes nothing. While the
// session has no current namespace, name and parent may both be left out; afterwards both are
// required. The new namespace is not made current here: that takes a call of qzpnscurrent.
qzpns* qzpnscreate(common::Env& env, qzpcx& cx, const qzpnsattrs& attrs) {
  if (!cx.namespaces) {
    env.errors().push(kQzpcxNoList);
    return nullptr;
  }
  const bool first = cx.currentNamespace == nullptr;
  // A name bit with a null pointer counts as no name.
  const bool named = (attrs.mask & kQzpnsName) && attrs.name;
  if (!named && !first) {
    fail(env, kQzpnsNoName);
    return nullptr;
  }
  std::string name = named ? textOf(attrs.name, attrs.nameLength) : std::string();
  qzpns* parent = nullptr;
  // Asking for a parent but passing null is an error of its own, even for the first namespace,
  // which could have gone without one.
  if (attrs.mask & kQzpnsParent) {
    if (!attrs.parent) {
      fail(env, kQzpnsNullParent);
      return nullptr;
    }
    // Sibling names are kept unique because qzpnschild returns the first match: a second child of
    // the same name could not be reached by path.
    if (qzpnschild(*attrs.parent, name)) {
      env.errors().push(kQzpnsNameTaken, {name});
      return nullptr;
    }
    parent = attrs.parent;
  } else if (!first) {
    fail(env, kQzpnsNoParent);
    return nullptr;
  }
  // The session's first namespace: from now on it may hold open
  // libraries, which the session closes through the closer installed here.
  if (first) qzpolinstall(cx);
  auto ns = std::make_unique<qzpns>();
  ns->session = &cx;
  if (named) ns->name = std::move(name);
  ns->parent = parent;
  if (attrs.mask & kQzpnsOwner) ns->owner = attrs.owner;
  if ((attrs.mask & kQzpnsQualifier) && attrs.qualifier) ns->qualifier = attrs.qualifier;
  // Taken before the move below, which leaves `ns` empty.
  qzpns* raw = ns.get();
  if (parent) parent->children.push_back(std::move(ns));
  else cx.namespaceRoots.push_back(std::move(ns));
  // The session also keeps a flat list of its namespaces, which lets name checks and record sweeps
  // visit them without walking the tree. It owns nothing, so qzpnsdestroy has to take the entry
  // out.
  cx.namespaces->append(raw);
  // The parent's observers are told last, when the child is already linked in both lists.
  if (parent) parent->observers.notify(env, raw, kQzpnsEvChild);
  return raw;
}

// Tears down in order of dependence: units, libraries, children, cached records, then the
// session's pointers. A failing step is remembered and the rest still runs; the one early return
// is a failed hand-over to the parent. A null namespace is no error.
common::MsgCode qzpnsdestroy(common::Env& env, qzpns* ns) {
  if (!ns) return 0;
  qzpcx& cx = *ns->session;
  common::MsgCode first = 0;
  // Keeps the first failure only, so a later one that follows from it does not hide the cause.
  auto keep = [&](common::MsgCode rc) {
    if (rc && !first) first = rc;
  };
  qzpns* previous = cx.currentNamespace;
  // Observers hear of the end while units, libraries and children are still in place.
  keep(ns->observers.notify(env, ns, kQzpnsEvDestroy));
  ns->flags |= kQzpnsDestroying;
  // Units are dropped while their own namespace is current.
  if (previous != ns) keep(qzpnscurrent(env, ns));
  // In restricted mode every unit gets its preparing call before the first one is destroyed, so
  // this pass cannot be merged into the loop below.
  if (cx.mode & kQzpcxRestricted)
    for (std::size_t i = 0; i < ns->units.count(); ++i) keep(qzppupredestroy(env, *ns->units.at(i)));
  // Destroying a unit may take others with it: go on from the new end.
  while (!ns->units.empty()) {
    qzppu* unit = ns->units.at(ns->units.count() - 1);
    keep(qzppudestroy(env, unit));
    // A unit that refuses to go (in use) is dropped from the namespace.
    ns->units.removeItem(unit);
    // A unit that refused to go did not announce its destruction, so the index is told of the
    // removal here.
    qzpnsidxchanged();
  }
  // Puts back the namespace that was current at the start. The result of that does not count
  // towards the returned code. Having had none is restored by hand, since qzpnscurrent refuses
  // null.
  if (previous != ns) {
    common::ErrorFrame ignored(env.errors());
    if (previous) qzpnscurrent(env, previous);
    else cx.currentNamespace = nullptr;
  } else if (ns->parent) {
    // The namespace stays, emptied of its units, when its parent cannot
    // take over.
    if (common::MsgCode rc = qzpnscurrent(env, ns->parent)) return rc;
  }
  ns->deleted.clear();
  keep(qzpolshutdown(env, *ns));
  keep(qzpalshutdown(env, *ns));
  while (!ns->children.empty()) keep(qzpnsdestroy(env, ns->children.back().get()));
  // The records go after the children, because a child's borrowed record holds a plain pointer to
  // a record in these tables.
  ns->resolutions.clear();
  ns->bodyResolutions.clear();
  // From here on the remaining plain pointers to the namespace are cleared one by one; any left
  // behind would dangle once detach's result is dropped.
  if (cx.namespaces) cx.namespaces->removeItem(ns);
  if (cx.rootNamespace == ns) cx.rootNamespace = nullptr;
  if (cx.ownersNamespace == ns) cx.ownersNamespace = nullptr;
  // A child that was current handed "current" to this namespace on its way.
  if (cx.currentNamespace == ns) cx.currentNamespace = ns->parent;
  qzpnsidxdrop(*ns);
  detach(*ns);  // frees it
  return first;
}

// Place in the tree, children and libraries cannot be set: a mask with one of those bits is
// refused whole, even if it also carries a valid name.
common::MsgCode qzpnsset(common::Env& env, qzpns* ns, const qzpnsattrs& attrs) {
  if (!ns) return fail(env, kQzpnsNull);
  if (attrs.mask & (kQzpnsParent | kQzpnsChildren | kQzpnsAttached | kQzpnsOpen))
    return fail(env, kQzpnsReadOnly);
  if ((attrs.mask & kQzpnsName) && attrs.name) {
    std::string name = textOf(attrs.name, attrs.nameLength);
    if (ns->parent) {
      qzpns* other = qzpnschild(*ns->parent, name);
      // Finding itself is no clash, so a namespace may be given the name it already has.
      if (other && other != ns) {
        env.errors().push(kQzpnsNameTaken, {name});
        return kQzpnsNameTaken;
      }
    }
    ns->name = std::move(name);
    ns->resolutions.clear();
    ns->bodyResolutions.clear();
    return ns->observers.notify(env, ns, kQzpnsEvRenamed);
  }
  return 0;
}

// The switch is made before the observers are told and is not undone if one of them fails: after a
// nonzero code `ns` is current all the same.
common::MsgCode qzpnscurrent(common::Env& env, qzpns* ns) {
  if (!ns) return fail(env, kQzpnsNull);
  ns->session->currentNamespace = ns;
  return ns->observers.notify(env, ns, kQzpnsEvCurrent);
}

// Splits a path at its slashes, except those inside double quotes. For example /A/"b/c"/D is
// absolute with three parts: A, b/c (marked quoted) and D. Case is left alone here; qzpnsfind
// folds it using the quoted mark.
qzpnsqname qzpnsparse(std::string_view text) {
  qzpnsqname out;
  std::size_t i = 0;
  if (!text.empty() && text.front() == '/') {
    out.absolute = true;
    i = 1;
  }
  // The bound includes size() so that a trailing slash yields an empty last part: "A/" gives A and
  // "". An empty text likewise gives one empty part. qzpnsfind relies on the last part standing
  // for the unit.
  while (i <= text.size()) {
    qzpnsqname::Part part;
    if (i < text.size() && text[i] == '"') {
      std::size_t close = text.find('"', i + 1);
      // Without a closing quote the part runs to the end of the text.
      if (close == std::string_view::npos) close = text.size();
      part.text = std::string(text.substr(i + 1, close - i - 1));
      part.quoted = true;
      i = close + 1;
      // Whatever stands between the closing quote and the next slash is dropped: "a"x/b gives a
      // and b.
      std::size_t slash = text.find('/', i);
      // With no slash left, size() + 1 ends the loop; size() alone would add an empty part.
      i = slash == std::string_view::npos ? text.size() + 1 : slash + 1;
    } else {
      std::size_t slash = text.find('/', i);
      std::size_t end = slash == std::string_view::npos ? text.size() : slash;
      part.text = std::string(text.substr(i, end - i));
      i = end + 1;
    }
    out.parts.push_back(std::move(part));
  }
  return out;
}

// Returns the namespace that holds the last part, without looking at that part, which names a
// unit. From the current namespace, A/B/U walks to A, then B, and returns B; a bare U returns the
// current one. Null means that a step was not found or there was no namespace to start from.
qzpns* qzpnsfind(common::Env&, qzpcx& cx, const qzpnsqname& name) {
  qzpns* at = name.absolute ? cx.rootNamespace : cx.currentNamespace;
  if (!at || name.parts.empty()) return at;
  for (std::size_t i = 0; i + 1 < name.parts.size(); ++i) {
    const auto& part = name.parts[i];
    // Doubled slashes are harmless: A//U means A/U.
    if (part.text.empty()) continue;
    if (part.text.size() > 255) return nullptr;
    // qzpnschild compares exactly, so an unquoted lib_1 looks for LIB_1, while a quoted one finds
    // only a child stored in lower case.
    std::string key = part.quoted ? part.text : nls::toUpper(part.text);
    at = qzpnschild(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

qzpns* qzpnsbypuname(common::Env& env, qzpcx& cx, std::string_view path) {
  return qzpnsfind(env, cx, qzpnsparse(path));
}

// Walks from the namespace up to its root, putting each name in front: B under A becomes /B, then
// /A/B. Nameless namespaces add nothing, so a nameless root alone gives "/". Names that qzxstissql
// turns down are quoted, which keeps their case when the path is parsed again.
std::string qzpnspath(common::Env& env, const qzpns& ns) {
  std::string path;
  for (const qzpns* n = &ns; n; n = n->parent) {
    if (!n->name || n->name->empty()) continue;
    std::string part = qzxstissql(env, *n->name) ? *n->name : "\"" + *n->name + "\"";
    path = "/" + part + path;
  }
  return path.empty() ? "/" : path;
}

// Proposes a name borne by no namespace of the session, no attached library and nothing the
// optional callback knows of. The name is not reserved; it is taken only once something is created
// with it.
std::optional<std::string> qzpnsgname(common::Env& env, qzpcx& cx) {
  // The counter runs through 1000 values: after as many tries every number
  // has been seen, so a session whose every name is borne gets an error.
  for (int tries = 0; tries < 1000; ++tries) {
    // An id of 7 gives LIB_007. The width is a minimum, and even a ten-digit number fits: 4 + 10
    // characters and the NUL make 15.
    char text[16];
    std::snprintf(text, sizeof text, "LIB_%03u", static_cast<unsigned>(qzpcxidgen(cx)));
    bool taken = false;
    if (cx.namespaces)
      for (std::size_t i = 0; i < cx.namespaces->count() && !taken; ++i) {
        const qzpns* ns = cx.namespaces->at(i);
        taken = ns->name && *ns->name == text;
      }
    if (!taken) taken = qzpalnamed(cx, text);
    if (!taken && cx.callbacks && cx.callbacks->libraryNamed)
      taken = cx.callbacks->libraryNamed(env, cx, text);
    if (!taken) return std::string(text);
  }
  fail(env, kQzpnsNamesTaken);
  return std::nullopt;
}

// The mode bits choose origins: 0x1 plain units, 0x2 built-in, 0x4 debug stubs, 0x28 stored stubs,
// 0x10 dependency stubs; mode 3 thus takes plain and built-in units. `kinds` is a mask of unit
// kinds, but with 0x100 or 0x200 it admits every kind and only sets the order. The name "*"
// matches all units.
std::vector<qzppu*> qzpns07do_pumtch(common::Env& env, qzpns* ns, std::string_view name,
                                     std::uint32_t kinds, std::uint32_t mode) {
  std::vector<qzppu*> out;
  if (!ns) {
    fail(env, kQzpnsNull);
    return out;
  }
  const bool any = nls::compareNoCase(name, "*") == 0;
  const std::uint32_t origins = kQzppuBuiltin | kQzppuDebugStub | kQzppuStoredStub | kQzppuDependencyStub;
  // Counts the units already placed at the head, so that the preferred group keeps its own order.
  std::size_t front = 0;
  // One name in a large namespace: only the units of that name are walked.
  std::optional<std::vector<qzppu*>> named;
  if (!any) named = qzpnsidxfind(env, *ns, name);
  const std::size_t n = named ? named->size() : ns->units.count();
  for (std::size_t i = 0; i < n; ++i) {
    qzppu& u = named ? *(*named)[i] : *ns->units.at(i);
    bool pass;
    if (mode == 1) {
      pass = (u.flags & origins) == 0;
    } else {
      pass = ((mode & 0x2) && u.is(kQzppuBuiltin)) || ((mode & 0x4) && u.is(kQzppuDebugStub)) ||
             ((mode & 0x28) && u.is(kQzppuStoredStub)) ||
             ((mode & 0x10) && u.is(kQzppuDependencyStub)) || ((mode & 0x1) && (u.flags & origins) == 0);
    }
    if (!pass) continue;
    // The kind first: it is cheaper than the name, which is not copied.
    if (!(kinds & 0x300) && kinds != kQzppuAnyKind && !(kinds & u.kind)) continue;
    if (!any) {
      // A stale cached name is worked out again before the comparison; a unit for which that fails
      // is passed over.
      if (u.is(kQzppuNameStale) && !qzppugname(env, *ns->session, u)) continue;
      if (u.nameCache != name) continue;
    }
    if (!(kinds & 0x300)) {
      out.push_back(&u);
    } else {
      // 0x200 puts specs first, 0x100 alone puts bodies first. With a body, then a spec, in the
      // list and 0x200 set, the body is appended and the spec inserted at 0, giving spec, body.
      const std::uint32_t group = (kinds & 0x200) ? kQzppuSpecs | kQzppuTypeSpec : kQzppuBodies | kQzppuTypeBody;
      if (u.kind & group) out.insert(out.begin() + static_cast<std::ptrdiff_t>(front++), &u);
      else out.push_back(&u);
    }
  }
  return out;
}

// Sees plain and built-in units only; stubs have to be asked for through qzpns07do_pumtch. The
// first match wins, so the order of the unit list matters.
qzppu* qzpns05pufind(common::Env& env, qzpns* ns, std::string_view name, std::uint32_t kinds) {
  std::vector<qzppu*> all = qzpns07do_pumtch(env, ns, name, kinds, 3);
  return all.empty() ? nullptr : all.front();
}

// A position past the end appends: 99 in a list of three becomes 3. The namespace does not own the
// unit; the observer takes the pointer out again when the unit is destroyed, so the namespace must
// still exist then.
common::MsgCode qzpns09puadd(common::Env&, qzpns& ns, qzppu& unit, std::size_t position) {
  ns.units.insertAt(std::min(position, ns.units.count()), &unit);
  qzpnsidxjoined(ns, unit);
  unit.observers.add(kQzppuEvDestroy, onUnitDestroyed, &ns);
  return 0;
}

// Builds a record without entering it in a table. Unit, item, library and borrowed record are
// plain pointers, so the record has to be forgotten before they go. Null comes back only for a
// parent record with nothing to borrow.
std::unique_ptr<qzpnsr> qzpnsrcreate(common::Env& env, qzpns& ns, std::string_view name,
                                     std::uint32_t kind, qzppu* unit, void* item,
                                     qzpnsr* borrowed, qzpli* library, std::uint32_t type) {
  auto r = std::make_unique<qzpnsr>();
  r->unit = unit;
  r->item = item;
  r->library = library;
  r->ns = &ns;
  r->type = type;
  r->kind = kind;
  if (type == kQzpnsrParent) {
    if (!borrowed) return nullptr;
    r->borrowed = borrowed;
    r->engineName = borrowed->engineName;
  } else if (type == kQzpnsrDebugStub) {
    r->engineName = std::string(name);
  } else if (library && library->text) {
    // A library's text takes part in the engine name with at most its first 30 characters.
    r->engineName = qzppugkgn(env, &ns, name, std::string_view(library->text->substr(0, 30)));
  } else {
    r->engineName = qzppugkgn(env, &ns, name, std::nullopt);
  }
  return r;
}

// Tests for one exact kind, so a mask that combines a body with other kinds does not count as a
// body.
bool qzpnsrbodykind(std::uint32_t kind) { return kind == kQzppuPackageBody || kind == kQzppuTypeBody; }

// A record already under that name is replaced and freed.
void qzpnsradd(qzpns& ns, std::string_view name, std::unique_ptr<qzpnsr> record, bool body) {
  (body ? ns.bodyResolutions : ns.resolutions)[std::string(name)] = std::move(record);
}

// Resolves a name in order: cached record, own units, the session's object finder, attached
// libraries, parent namespace. Only hits are cached, so a name that failed is searched afresh next
// time. The table owns the returned record, and the pointer lasts only until the record is
// removed.
qzpnsr* qzpnsrfind(common::Env& env, qzpcx& cx, qzpns& ns, std::string_view name,
                   std::uint32_t kind) {
  // Bodies have a table of their own, so a package and its body can be cached under the same name.
  const bool body = qzpnsrbodykind(kind);
  qzpnsrtable& table = body ? ns.bodyResolutions : ns.resolutions;
  if (auto it = table.find(std::string(name)); it != table.end()) return it->second.get();

  std::unique_ptr<qzpnsr> made;
  bool searchOn = true;
  // Own units: plain and built-in units, then debug stubs.
  qzppu* unit = qzpns05pufind(env, &ns, name, kind);
  if (!unit) {
    std::vector<qzppu*> stubs = qzpns07do_pumtch(env, &ns, name, kind, 4);
    if (!stubs.empty()) unit = stubs.front();
  }
  if (unit) {
    // A stored or dependency stub hides the name.
    if (unit->is(kQzppuStoredStub) || unit->is(kQzppuDependencyStub)) return nullptr;
    // A body does not answer a request for something else; the search then goes on to the
    // libraries.
    if (body || !qzpnsrbodykind(unit->kind)) {
      made = qzpnsrcreate(env, ns, name, kind, unit, nullptr, nullptr, nullptr,
                          unit->is(kQzppuDebugStub) ? kQzpnsrDebugStub : kQzpnsrUnit);
      searchOn = false;
    }
  }
  // Libraries: the session's object finder (the namespace's open library
  // by default, attached libraries through the library layer).
  if (searchOn && cx.callbacks && cx.callbacks->obfind) {
    // Starting values for the finder; what they hold after the call describes the item it found.
    qzpli* library = nullptr;
    std::uint32_t type = kQzpnsrAttached;
    std::uint32_t itemKind = kind;
    if (void* item = cx.callbacks->obfind(env, cx, ns, library, name, kind, type, itemKind)) {
      if (body || !qzpnsrbodykind(itemKind)) {
        made = qzpnsrcreate(env, ns, name, kind, nullptr, item, nullptr, library, type);
        searchOn = false;
      }
    }
  }
  // Attached libraries, first to last. An item stored by an older version
  // as a debug stub is passed over.
  for (std::size_t i = 0; searchOn && i < ns.attached.count(); ++i) {
    qzpal* al = ns.attached.at(i);
    // An attached library without storage has nothing to search.
    if (!al->storage) continue;
    const qzplic* item = qzplicfind(*al->storage, name, kind);
    if (!item) continue;
    std::optional<store::Bytes> bytes = qzplifind(env, *al->storage, item->name, item->kind);
    if (!bytes) continue;
    qzpepgetattrs info;
    info.mask = kQzpepGetVersion | kQzpepGetDebugStub;
    {
      // An unreadable item is no failure of the lookup: the attempt has its own error frame and
      // the next library is tried.
      common::ErrorFrame unreadable(env.errors());
      if (qzpepget(env, cx, *bytes, info)) continue;
    }
    if (info.version < 9 && info.debugStub) continue;
    if (body || !qzpnsrbodykind(item->kind)) {
      made = qzpnsrcreate(env, ns, name, kind, nullptr, const_cast<qzplic*>(item), nullptr,
                          al->storage.get(), kQzpnsrAttached);
    }
    searchOn = false;
  }
  // Parent: resolved (and cached) there, borrowed here.
  if (searchOn && ns.parent) {
    // The recursion leaves a record at each level. For a unit in A looked up from C, with C under
    // B under A, A holds the unit's record, B borrows A's and C borrows B's.
    if (qzpnsr* up = qzpnsrfind(env, cx, *ns.parent, name, kind)) {
      made = qzpnsrcreate(env, ns, name, kind, nullptr, nullptr, up, nullptr, kQzpnsrParent);
      if (made) made->ns = ns.parent;
    }
  }
  if (!made) return nullptr;
  qzpnsr* raw = made.get();
  table[std::string(name)] = std::move(made);
  return raw;
}

// Removes a record together with those borrowed from it further down. With `object` given, the
// record itself goes only if it stands for that unit; a null `object` removes it whatever it
// stands for.
void qzpnsrremove(common::Env& env, std::string_view name, const qzppu* object, qzpns& ns,
                  bool body) {
  qzpnsrtable& table = body ? ns.bodyResolutions : ns.resolutions;
  auto it = table.find(std::string(name));
  if (it == table.end()) return;
  qzpnsr* record = it->second.get();
  // Borrowers below go first: they hold a pointer to this record.
  std::string unitName(qzppupkgn(record->engineName));
  for (const auto& child : ns.children) {
    qzpnsrtable& ct = body ? child->bodyResolutions : child->resolutions;
    auto ci = ct.find(unitName);
    if (ci != ct.end() && ci->second->borrowed == record)
      qzpnsrremove(env, unitName, nullptr, *child, body);
  }
  // The borrowers have been dropped even if this record stays; they are simply resolved again at
  // the next lookup.
  if (!object || record->unit == object) table.erase(it);
}

namespace {

// Drops every record of the session the test picks, and the records
// borrowed from them down the tree: first all are marked, then they go.
void forgetRecords(qzpcx& cx, const std::function<bool(const qzpnsr&)>& picked) {
  if (!cx.namespaces) return;
  std::vector<const qzpnsr*> gone;
  auto marked = [&](const qzpnsr* r) { return std::find(gone.begin(), gone.end(), r) != gone.end(); };
  // One walk over the tables finds the picked records; those borrowing a
  // forgotten record go too, found among the borrowing ones alone.
  std::vector<const qzpnsr*> borrowers;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    qzpns* ns = cx.namespaces->at(i);
    for (const qzpnsrtable* table : {&ns->resolutions, &ns->bodyResolutions})
      for (const auto& [key, r] : *table) {
        if (picked(*r)) gone.push_back(r.get());
        else if (r->borrowed) borrowers.push_back(r.get());
      }
  }
  // Repeats until a pass adds nothing, since a borrower may be visited before the record it
  // borrows from. If C borrows from B, B from a picked A, and C comes first, pass one marks B,
  // pass two marks C and pass three ends the loop.
  for (bool more = !gone.empty(); more;) {
    more = false;
    for (const qzpnsr* b : borrowers)
      if (!marked(b) && marked(b->borrowed)) {
        gone.push_back(b);
        more = true;
      }
  }
  if (gone.empty()) return;
  // Erasing starts only when marking is complete, because marking reads the borrowed pointers.
  // From here the marked addresses are compared but not followed.
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    qzpns* ns = cx.namespaces->at(i);
    for (qzpnsrtable* table : {&ns->resolutions, &ns->bodyResolutions})
      std::erase_if(*table, [&](const auto& entry) { return marked(entry.second.get()); });
  }
}

}  // namespace

// Records that reach the unit through a parent carry no unit pointer of their own; they go because
// they borrow from one that does.
void qzpnsrforget(qzpcx& cx, const qzppu& unit) {
  forgetRecords(cx, [&](const qzpnsr& r) { return r.unit == &unit; });
}

// No marking is needed: borrowers and the records they point to all go together.
void qzpnsrforgetall(qzpcx& cx) {
  if (!cx.namespaces) return;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    qzpns* ns = cx.namespaces->at(i);
    ns->resolutions.clear();
    ns->bodyResolutions.clear();
  }
}

// A record whose item has been loaded no longer names its library (see qzpnsrgetpu), so it stays,
// along with its unit.
void qzpnsrforgetlibrary(qzpcx& cx, const qzpli& library) {
  forgetRecords(cx, [&](const qzpnsr& r) { return r.library == &library; });
}

// Gives the unit behind a record, loading it from its library at first use. Borrowed records are
// followed to the one that was really resolved, so the unit is loaded in that namespace and not in
// the asking one.
qzppu* qzpnsrgetpu(common::Env& env, qzpcx& cx, qzpnsr& record) {
  qzpnsr* r = &record;
  while (r->type == kQzpnsrParent && r->borrowed) r = r->borrowed;
  if (r->type == kQzpnsrUnit || r->type == kQzpnsrDebugStub) return r->unit;
  if (r->type == kQzpnsrOpenLibrary && r->ns) {
    // An item deleted from the open library is not there any more.
    for (auto it = r->ns->deleted.rbegin(); it != r->ns->deleted.rend(); ++it)
      if (((it->kind & r->kind) || (r->kind & 0x300)) && it->name == qzppupkgn(r->engineName))
        return nullptr;
  }
  // Loading makes a unit in the record's namespace, which may replace the
  // record: it is found again by name afterwards, never used again here.
  qzpns* home = r->ns;
  // Everything needed after the load is copied now, since the load may free the record.
  const bool body = qzpnsrbodykind(r->kind);
  const void* item = r->item;
  const std::uint32_t type = r->type;
  const std::string key =
      type == kQzpnsrAttached && item ? static_cast<const qzplic*>(item)->name : std::string(qzppupkgn(r->engineName));
  qzppu* unit = nullptr;
  if (type == kQzpnsrAttached && r->library && item) {
    unit = qzpliciload(env, cx, home, *r->library, *static_cast<const qzplic*>(item),
                       {kQzppuStoredWordDefault, kQzppuStoredWordDefault, kQzppuStoredWordDefault}, true);
  } else {
    if (!cx.callbacks || !cx.callbacks->obload) return nullptr;
    unit = cx.callbacks->obload(env, cx, *r);
  }
  if (unit && home) {
    qzpnsrtable& table = body ? home->bodyResolutions : home->resolutions;
    auto it = table.find(key);
    // Updated only if the table still holds a record of the same type for the same item; one put
    // there by the load itself is left as it is.
    if (it != table.end() && it->second->type == type && it->second->item == item) {
      it->second->unit = unit;
      // Now a plain unit record: the next call returns the unit without loading, and forgetting
      // the library no longer picks it.
      it->second->type = kQzpnsrUnit;
      it->second->library = nullptr;
    }
  }
  return unit;
}

}  // namespace qz
