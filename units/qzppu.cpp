// The program unit: one Halvec unit.
#include "units/qzppu.h"
#include "units/qzppurun.h"

#include <algorithm>

#include "common/env.h"
#include "common/text.h"
#include "core/environment.h"
#include "foundation/qzhvs.h"
#include "foundation/qzxpr.h"
#include "nls/nls.h"
#include "packages/qzpbu.h"
#include "units/qzpbr.h"
#include "units/qzpdr.h"
#include "units/qzpmg.h"
#include "units/qzpns.h"
#include "units/qzpnsidx.h"
#include "units/qzplustd.h"
#include "units/qzppuint.h"
#include "units/qzpsp.h"
#include "units/qzpui.h"

namespace qz {

// Creates, reads, changes, invalidates and destroys program units; callers pass descriptors whose
// mask bits say which fields count. Text from a creation or a set goes through qzppusset, which
// derives kind and name, settles clashes, drops compiled results, stores the text and notifies
// observers. Edit copies hang from a unit through parent and openCopy, and several settings are
// read and written on the unit that head returns. Invalidation spreads from a compiled base unit
// to its dependants; destruction runs it before the unit is unlinked from its namespace, the name
// resolutions and the other units.
qzppu::qzppu() = default;
qzppu::~qzppu() = default;

namespace unitint {

void giveText(const std::optional<std::string>& text, qzpcxtext& slot, bool textBit, bool companion) {
  qzpcxgivetext(text, slot, textBit, companion);
}

std::optional<std::string> takeText(const qzpcxtext& slot, bool companion) {
  std::optional<std::string> field;
  qzpcxtaketext(field, slot, companion);
  return field;
}

// Without a context, or in a session that cannot compile, the unit stands for itself, so the
// shared settings are then read and written on an edit copy directly.
qzppu& head(qzppu& u) {
  return (u.context && u.context->canCompile) ? *qzppuzero(&u) : u;
}

std::string cutName(std::string_view name) {
  return std::string(name.substr(0, nls::bytesOfChars(name, kQzppuNameMax)));
}

std::string peekName(const qzppu& u) { return std::string(peekNameView(u)); }

// A variable set to nothing counts as not set.
bool varShare() {
  auto v = core::getEnv("QZ_VARIABLESHARE");
  return v && !v->empty();
}

}  // namespace unitint

using namespace unitint;

namespace {

// Replaces the unit's suppressed-event mask for one call.
class SuppressScope {
 public:
  // The destructor puts the old mask back on each way out, so an early error return cannot leave
  // the caller's mask on the unit.
  SuppressScope(qzppu& u, const qzppuattrs& a) : u_(u), saved_(u.suppressed), on_(a.a(pa::kSuppressed)) {
    if (on_) u_.suppressed = a.suppressed;
  }
  ~SuppressScope() {
    if (on_) u_.suppressed = saved_;
  }
  SuppressScope(const SuppressScope&) = delete;
  SuppressScope& operator=(const SuppressScope&) = delete;

 private:
  qzppu& u_;
  std::uint32_t saved_;
  bool on_;
};

// Line n (from 1) of the text, without its line break.
std::optional<std::string_view> lineOf(std::string_view text, std::uint32_t n) {
  if (n == 0) return std::nullopt;
  std::size_t pos = 0;
  for (std::uint32_t i = 1; i < n; ++i) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;
    pos = nl + 1;
  }
  std::size_t nl = text.find('\n', pos);
  return text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
}

// The kind is a mask and one shared bit is enough, so a caller that does not know the exact kind
// can pass several bits. Owner and name must match exactly.
bool isBuiltinPackage(const qzpcx& cx, std::string_view owner, std::string_view name,
                      std::uint32_t kind) {
  if (!cx.builtinRows) return false;
  for (const auto& row : *cx.builtinRows)
    if (row.owner == owner && row.name == name && (row.kind & kind)) return true;
  return false;
}

}  // namespace


// A suppressed event reaches neither the unit's observers nor the session. The unit's observers
// hear first, and an error from them keeps the event from the session; callers treat a nonzero
// result as a refusal.
common::MsgCode qzppunotify(common::Env& env, qzppu& unit, std::uint32_t unitEvent,
                            std::uint32_t contextEvent) {
  if (unit.suppressed & unitEvent) return 0;
  if (unit.observers.count() > 0)
    if (common::MsgCode rc = unit.observers.notify(env, &unit, unitEvent)) return rc;
  if (contextEvent && unit.context) return qzpcxnotify(env, *unit.context, &unit, contextEvent);
  return 0;
}

std::optional<std::string> qzppugsource(common::Env&, const qzppu& unit) {
  // With neither piece the source is passed on as it is, so a unit without source gives none. With
  // a piece present a missing source adds nothing, and the result is a text.
  if (!unit.leading && !unit.trailing) return unit.source;
  std::string whole;
  if (unit.leading) whole += *unit.leading;
  if (unit.source) whole += *unit.source;
  if (unit.trailing) whole += *unit.trailing;
  return whole;
}

// Counts line breaks, not lines, and the characters after the last break: "ab\nc" gives 1 and 1,
// "ab\n" gives 1 and 0.
void qzpputextsize(common::Env&, std::optional<std::string_view> text, std::uint32_t& lines,
                   std::uint32_t& column) {
  lines = column = 0;
  if (!text) return;
  for (nls::Cursor c(*text); !c.atEnd(); c.next()) {
    if (c.current() == U'\n') {
      ++lines;
      column = 0;
    } else {
      ++column;
    }
  }
}

bool qzppuimageonly(const qzppu& u) { return !u.source && !u.leading && !u.trailing && !u.image.empty(); }

// An unmodified edit copy without results of its own answers for its parent, up the chain. Once
// modified it answers for itself, as the parent's results belong to other text.
int qzppucompiledunit(const qzppu& unit) {
  const bool own = !unit.image.empty() || unit.checked;
  if (unit.parent && !unit.is(kQzppuModified) && !own) return qzppucompiledunit(*unit.parent);
  return own ? 1 : 0;
}

// The descriptor holds pointers into the two local copies, which therefore have to live until
// qzppucreate returns.
qzppu* qzppucreatenamed(common::Env& env, qzpcx& cx, std::string_view source, std::string_view name,
                        bool transient) {
  const std::string text(source), given(name);  // the descriptor takes terminated texts
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength, pb::kExplicitName | pb::kExplicitNameLength);
  a.source.text = text.c_str();
  a.source.length = text.size();
  a.explicitName.text = given.c_str();
  a.explicitName.length = given.size();
  a.transient = transient;
  return qzppucreate(env, cx, a);
}

qzppu* qzppucreate(common::Env& env, qzpcx& cx, qzppuattrs& a) {
  const bool copy = a.a(pa::kParent) && a.parent;
  if (copy && (a.a(pa::kTitle) || a.b(pb::kView | pb::kLocation | pb::kExplicitName | pb::kBuiltin))) {
    env.errors().push(kQzppuEditCopy);
    return nullptr;
  }
  auto owned = std::make_unique<qzppu>();
  qzppu& u = *owned;
  u.flags = kQzppuNameStale;
  u.kind = kQzppuUnknown;
  if (a.b(pb::kDebugStub) && a.debugStub) u.flags |= kQzppuDebugStub;
  if (a.b(pb::kStoredStub) && a.storedStub) u.flags |= kQzppuStoredStub;
  if (a.a(pa::kDependencyStub) && a.dependencyStub) u.flags |= kQzppuDependencyStub;
  if (a.c(pc::kRemote) && a.remote) u.remote = *a.remote;
  u.clientWord = a.a(pa::kClientWord) ? a.clientWord : 0;
  u.transient = a.transient;
  u.context = &cx;
  // Edit copies have no such list, which is why qzppuget refuses to list dependants for a unit
  // with a parent before it touches the pointer.
  if (!copy) u.dependants = std::make_unique<common::List<qzppu>>();
  if (a.b(pb::kStoredWords)) u.storedWords = a.storedWords;
  if (a.b(pb::kView)) u.view = std::move(a.view.give);
  if (a.b(pb::kSplitter)) u.splitter = a.splitter;
  if (a.b(pb::kLocation)) u.location = a.location;
  if (a.b(pb::kExplicitName)) u.explicitName = takeText(a.explicitName, a.b(pb::kExplicitNameLength));
  if (a.a(pa::kKind)) {
    u.kind = a.kind;
  } else {
    // This kind decides where the unit is placed in the namespace below. qzppusset reads the kind
    // again from the joined text and replaces this one if the two differ.
    if (a.a(pa::kLeading) && a.leading.text)
      u.kind = qzpsptype(env, takeText(a.leading, a.a(pa::kLeadingLength)));
    if (u.kind == kQzppuUnknown && a.a(pa::kSource) && a.source.text)
      u.kind = qzpsptype(env, takeText(a.source, a.a(pa::kSourceLength)));
  }
  const bool builtin = a.b(pb::kBuiltin) && a.builtin;
  if (copy) {
    u.parent = a.parent;
    // Linked before the text is set; if a later step fails, qzppudestroy clears the parent's
    // pointer again.
    a.parent->openCopy = &u;
    u.ns = a.parent->ns;
  } else {
    // A given namespace wins, then the root for a descriptor with the builtin bit, then the
    // current one. Naming both a namespace and the builtin bit passes only when that namespace is
    // the root.
    if (a.b(pb::kNamespace) && a.ns) u.ns = a.ns;
    else if (a.b(pb::kBuiltin)) u.ns = cx.rootNamespace;
    else u.ns = cx.currentNamespace;
    if (a.b(pb::kNamespace) && a.b(pb::kBuiltin) && u.ns != cx.rootNamespace) {
      env.errors().push(kQzppuBuiltinPlace);
      return nullptr;
    }
  }
  // From here on the unit is registered and a failure destroys it.
  qzppu* raw = owned.release();
  if (!copy && u.ns) {
    // Specifications go before the units already there and the rest after them. The place follows
    // the kind known now; a kind changed later by qzppusset does not move the unit.
    if (u.kind & kQzppuSpecs) u.ns->units.prepend(raw);
    else u.ns->units.append(raw);
    qzpnsidxjoined(*u.ns, *raw);
  }
  auto fail = [&]() -> qzppu* {
    common::ErrorFrame keepErrors(env.errors());
    // qzppudestroy sets this flag itself only for units without a parent, so it is set here for a
    // failed edit copy too. The call takes the unit's ownership back, and neither u nor raw may be
    // used after it.
    u.setFlag(kQzppuKeep, true);
    qzppudestroy(env, raw);
    return nullptr;
  };
  // Has to be in place before qzppusset, which checks the kind of the first text against it.
  u.allowedKinds = a.b(pb::kAllowedKinds) ? a.allowedKinds : kQzppuAnyKind;
  if (a.a(pa::kTitle)) u.title = takeText(a.title, a.a(pa::kTitleLength));
  if (builtin) {
    if (!a.b(pb::kExplicitName) || !u.explicitName) {
      env.errors().push(kQzppuBuiltinNoName);
      return fail();
    }
    // Without a given kind the mask 0xfe lets a row match on any of those seven bits; a row whose
    // only bit is 0x1 does not match.
    u.kind = a.a(pa::kKind) ? a.kind : 0xfe;
    const std::string& name = *u.explicitName;
    std::string_view owner = (name == "STANDARD" || name == "X$STANDARD") ? "SYS" : "";
    if (!isBuiltinPackage(cx, owner, name, u.kind)) {
      env.errors().push(kQzppuNotBuiltin, {name});
      return fail();
    }
    u.flags |= kQzppuBuiltin;
  }
  // The 0 leaves the new unit unmodified. A cancelled clash question counts as a failure here: the
  // unit is destroyed and the caller gets null.
  if (qzppusset(env, cx, u, a, 0) != kQzppuDone) return fail();
  if (a.b(pb::kKeep) && a.keep) u.flags |= kQzppuKeep;
  // Set only after the text: qzppusset refuses a read-only unit that has no library, so an earlier
  // flag would make the creation of such a unit fail.
  if ((a.b(pb::kReadOnly) && a.readOnly) || (a.b(pb::kDebugStub) && a.debugStub) ||
      (a.b(pb::kStoredStub) && a.storedStub))
    u.flags |= kQzppuReadOnly;
  // Also after qzppusset, which clears the library link and the read-only flag when it changes a
  // unit that has a library.
  if (a.b(pb::kReadOnly) && a.readOnly && a.b(pb::kLibrary)) u.library = a.library;
  // The session's observers can still refuse the unit at this point, when it is already complete
  // and registered; it is then destroyed like any other failed creation.
  if (common::MsgCode rc = qzpcxnotify(env, cx, raw, kQzpcxEvNewUnit)) {
    (void)rc;
    return fail();
  }
  return raw;
}

// Whatever can refuse the text is worked out in locals first. Text, kind and the modified flag are
// stored only once clashes are settled and the old results dropped, so a refusal before that keeps
// the old text. A notification that fails later returns failure with the new text already in the
// unit. The cancelled result is separate, so that callers can tell it from an error.
int qzppusset(common::Env& env, qzpcx& cx, qzppu& u, const qzppuattrs& a, int modified) {
  qzppu& h = head(u);
  // The current name, without making a generated one for a unit that has
  // none yet: a name is generated only when the text names none.
  std::string oldName = peekName(u);
  if (oldName.empty() && u.source) {
    if (auto n = qzppugname(env, cx, u)) oldName = *n;
  }
  // A read-only unit that has a library is let through, because the end of this function cuts it
  // loose from that library and makes it writable.
  if (h.is(kQzppuReadOnly) && !h.library) {
    env.errors().push(kQzppuReadOnlyUnit, {oldName});
    return kQzppuFailed;
  }
  std::optional<std::string> leading =
      a.a(pa::kLeading) ? takeText(a.leading, a.a(pa::kLeadingLength)) : u.leading;
  std::optional<std::string> trailing =
      a.a(pa::kTrailing) ? takeText(a.trailing, a.a(pa::kTrailingLength)) : u.trailing;
  std::optional<std::string> main = a.a(pa::kSource) ? takeText(a.source, a.a(pa::kSourceLength))
                                                     : u.source;
  bool split = false;
  // The splitter decides both outer pieces whenever source is given: pieces named in the same
  // descriptor are replaced, and a piece it does not produce becomes none.
  if (a.a(pa::kSource) && h.splitter) {
    std::optional<std::string> l, t;
    if (h.splitter(env, u, main ? std::string_view(*main) : std::string_view(), l, t))
      return kQzppuFailed;
    leading = std::move(l);
    trailing = std::move(t);
    split = true;
  }
  std::optional<std::string> text;
  if (leading || trailing) {
    text.emplace();
    if (leading) *text += *leading;
    if (main) *text += *main;
    if (trailing) *text += *trailing;
  } else {
    text = main;
  }
  std::uint32_t newKind = u.kind;
  std::string newName = oldName;
  if (text) {
    newKind = qzpsptype(env, *text);
    if (h.allowedKinds != kQzppuAnyKind && &u == &h && !(newKind & h.allowedKinds)) {
      env.errors().push(kQzppuKindRefused, {qzpputname(env, cx, h.allowedKinds)});
      return kQzppuFailed;
    }
    // No name has two causes: the text names none, which is fine, or the name was refused, which
    // pushes an error. Only the error count tells them apart.
    int before = env.errors().count();
    std::optional<std::string> written = qzpspname(env, *text);
    // A name too long to be a unit name is refused, not cut.
    if (!written && env.errors().count() > before) return kQzppuFailed;
    if (written) newName = *written;
  }
  if (newName.empty()) {
    // The current name: for a unit that has none yet, a generated one. The
    // namespaces' name indexes are told only when the name moved.
    const bool wasStale = u.is(kQzppuNameStale);
    const std::string before = u.nameCache;
    u.setFlag(kQzppuNameStale, true);
    if (auto n = qzppugname(env, cx, u)) newName = *n;
    if (wasStale || u.is(kQzppuNameStale) || u.nameCache != before) qzpnsidxrenamed(u, before);
  }
  if (newName.empty()) {
    env.errors().push(kQzppuNoName);
    return kQzppuFailed;
  }
  const bool nameChanged = newName != oldName;
  // Clashes are settled for base units; an edit copy meets them when it is
  // applied.
  if (&u == &h && !u.parent && text) {
    int found = 0;
    std::vector<qzppu*> clashing;
    if (qzppugclashes(env, cx, u, newName, newKind, h.ns, found, &clashing)) return kQzppuFailed;
    if (found) {
      int cancelled = 0;
      if (qzppurmclashes(env, cx, clashing, h.ns, newName, true, cancelled)) return kQzppuFailed;
      if (cancelled) return kQzppuCancelled;
    }
  }
  // Done while the old text is still in place, so a unit that is running is refused before
  // anything is overwritten. The unit's own invalid event is left out, as the source event
  // follows; its dependants still send theirs.
  if (text)
    if (qzppuinvalidate(env, u, true, false)) return kQzppuFailed;
  if (nameChanged) {
    u.explicitName = newName;
    u.setFlag(kQzppuNameStale, true);
    // Only the stale flag was set, so the cache still holds the previous name, which is handed on
    // as the old one.
    qzpnsidxrenamed(u, u.nameCache);
  }
  if (a.a(pa::kLeading)) u.leading = leading;
  if (a.a(pa::kTrailing)) u.trailing = trailing;
  if (a.a(pa::kSource)) u.source = std::move(main);
  if (split) {
    u.leading = std::move(leading);
    u.trailing = std::move(trailing);
  }
  // Has to follow the invalidation, which marks a compiled unit modified. Creation passes 0 and
  // qzppuset passes 1.
  u.setFlag(kQzppuModified, modified != 0);
  if (common::MsgCode rc = qzppunotify(env, u, kQzppuEvSource, kQzpcxEvSource)) {
    (void)rc;
    return kQzppuFailed;
  }
  // A unit that had no name before is being named for the first time, which is not announced as a
  // rename.
  if (nameChanged && !oldName.empty())
    if (qzppunotify(env, u, kQzppuEvName, kQzpcxEvName)) return kQzppuFailed;
  const std::uint32_t oldKind = u.kind;
  if (text && newKind != u.kind) {
    u.kind = newKind;
    if (&u == &h)
      if (qzppunotify(env, u, kQzppuEvKind, kQzpcxEvKind)) return kQzppuFailed;
  }
  if (&u == &h && !u.parent && h.ns && (nameChanged || oldKind != u.kind))
    qzppunewrecord(env, cx, h, oldName, oldKind, newName);
  // From here the unit belongs to no library. Saving the open library whose namespace holds it
  // still writes it, because that test accepts units without one.
  if (h.library) {
    h.setFlag(kQzppuReadOnly, false);
    h.library = nullptr;
  }
  return kQzppuDone;
}

void qzppunewrecord(common::Env& env, qzpcx& cx, qzppu& h, const std::string& oldName,
                    std::uint32_t oldKind, const std::string& newName) {
  qzpns& ns = *h.ns;
  // The old kind picks the table: a unit edited from a specification into a body leaves one table
  // here and enters the other below.
  if (!oldName.empty()) qzpnsrremove(env, oldName, nullptr, ns, qzpnsrbodykind(oldKind));
  if (newName.empty()) return;
  const bool body = qzpnsrbodykind(h.kind);
  qzpnsrtable& table = body ? ns.bodyResolutions : ns.resolutions;
  // An own unit comes before libraries and parents: an answer cached from
  // those no longer holds. One naming a unit of this namespace stays.
  if (auto it = table.find(newName); it != table.end()) {
    const qzpnsr& r = *it->second;
    if ((r.type == kQzpnsrUnit || r.type == kQzpnsrDebugStub) && r.unit && r.unit->ns == &ns) return;
    qzpnsrremove(env, newName, nullptr, ns, body);
  }
  // Stored and dependency stubs stand for objects elsewhere: no record.
  if (h.is(kQzppuStoredStub) || h.is(kQzppuDependencyStub)) return;
  const std::uint32_t type = h.is(kQzppuDebugStub) ? kQzpnsrDebugStub : kQzpnsrUnit;
  if (auto r = qzpnsrcreate(env, ns, newName, h.kind, &h, nullptr, nullptr, nullptr, type))
    qzpnsradd(ns, newName, std::move(r), body);
  (void)cx;
}

common::MsgCode qzppuget(common::Env& env, qzppu* unit, qzppuattrs& a) {
  if (!unit) {
    env.errors().push(kQzppuNull);
    return kQzppuNull;
  }
  qzppu& u = *unit;
  qzppu& h = head(u);
  qzpcx* cx = u.context;
  if (a.b(pb::kNone)) {
    env.errors().push(kQzppuNull);
    return kQzppuNull;
  }
  SuppressScope scope(u, a);
  const std::uint32_t readBits = pa::kSource | pa::kSourceLength | pa::kName | pa::kNameLength |
                                 pa::kKind | pa::kLine | pa::kLineLength | pa::kModified |
                                 pa::kCompiled | pa::kNoClashes;
  const std::uint32_t pieceBits = pa::kLeading | pa::kLeadingLength | pa::kTrailing | pa::kTrailingLength;
  // Sent before any field is copied, so what observers change in the unit is seen by this read,
  // and an error from them stops it. Asking only for leading or trailing text counts as a read
  // only when a splitter is set.
  if ((a.mask[0] & readBits) || ((a.mask[0] & pieceBits) && h.splitter))
    if (common::MsgCode rc = qzppunotify(env, u, kQzppuEvRead, 0)) return rc;

  giveText(u.source, a.source, a.a(pa::kSource), a.a(pa::kSourceLength));
  if (a.a(pa::kLine | pa::kLineLength)) {
    std::optional<std::string_view> line =
        u.source ? lineOf(*u.source, a.lineNumber) : std::optional<std::string_view>("");
    if (!line) {
      env.errors().push(kQzppuLine, {std::to_string(a.lineNumber)});
      return kQzppuLine;
    }
    giveText(std::string(*line), a.line, a.a(pa::kLine), a.a(pa::kLineLength));
  }
  giveText(u.leading, a.leading, a.a(pa::kLeading), a.a(pa::kLeadingLength));
  giveText(u.trailing, a.trailing, a.a(pa::kTrailing), a.a(pa::kTrailingLength));
  giveText(h.title, a.title, a.a(pa::kTitle), a.a(pa::kTitleLength));
  if (a.a(pa::kEditDepth)) {
    // Counts the copies opened on top of this unit: a base unit with a copy that has its own copy
    // gives 2, and the innermost copy gives 0.
    a.editDepth = 0;
    for (qzppu* c = u.openCopy; c; c = c->openCopy) ++a.editDepth;
  }
  if (a.a(pa::kName | pa::kNameLength)) {
    std::optional<std::string> name = cx ? qzppugname(env, *cx, u) : std::nullopt;
    giveText(name, a.name, a.a(pa::kName), a.a(pa::kNameLength));
  }
  if (a.a(pa::kMessages)) a.messages = &u.messages;
  if (a.a(pa::kClientWord)) a.clientWord = u.clientWord;
  if (a.a(pa::kContext)) a.context = cx;
  if (a.a(pa::kKind)) a.kind = u.kind;
  if (a.a(pa::kObservers)) a.observers = &u.observers;
  if (a.a(pa::kModified)) a.modified = u.is(kQzppuModified);
  if (a.a(pa::kCompiled)) a.compiled = u.is(kQzppuCompiled);
  if (a.a(pa::kDependsOn)) a.dependsOn = &u.dependsOn;
  if (a.a(pa::kDependants)) {
    if (u.parent) {
      env.errors().push(kQzppuEditCopy);
      return kQzppuEditCopy;
    }
    // The list is rebuilt at each request and is empty for a unit that is not compiled. The caller
    // gets the unit's own list, so the contents last only until the next request or invalidation.
    u.dependants->clear();
    if (qzppucompiledunit(u) && cx)
      for (qzppu* other : dependantsOf(*cx, u)) u.dependants->append(other);
    a.dependants = u.dependants.get();
  }
  if (a.b(pb::kDepDependsOn)) a.depDependsOn = &u.depDependsOn;
  if (a.c(pc::kDepDependants)) {
    // Found by searching the other units for one that depends on this one. Unlike the list above,
    // this does not ask whether the unit is compiled.
    u.depDependants.clear();
    if (cx)
      forEachUnit(*cx, [&](qzppu& other) {
        if (&other != &u && other.depDependsOn.contains(&u)) u.depDependants.append(&other);
      });
    a.depDependants = &u.depDependants;
  }
  if (a.a(pa::kNoClashes)) {
    int found = 0;
    if (cx) {
      std::string name = qzppugname(env, *cx, u).value_or("");
      if (common::MsgCode rc = qzppugclashes(env, *cx, u, name, u.kind, h.ns, found, nullptr))
        return rc;
    }
    a.noClashes = found ? 0 : 1;
  }
  if (a.a(pa::kParent)) a.parent = u.parent;
  if (a.a(pa::kOpenCopy)) a.openCopy = u.openCopy;
  if (a.b(pb::kKindWord)) a.kindWord = cx ? qzpputname(env, *cx, u.kind) : std::string_view();
  if (a.b(pb::kBindRefs)) a.bindRefs = &u.bindRefs;
  if (a.b(pb::kView)) a.view.record = h.view.get();
  if (a.b(pb::kLocation)) a.location = h.location;
  if (a.b(pb::kCompiledUnit)) a.compiledUnit = qzppucompiledunit(u);
  if (a.b(pb::kDependencyDescriptors) && cx)
    a.dependencyDescriptors = std::make_shared<std::vector<qzpdr>>(qzpdrlist(env, *cx, u));
  giveText(h.explicitName, a.explicitName, a.b(pb::kExplicitName), a.b(pb::kExplicitNameLength));
  if (a.b(pb::kPropertyList)) {
    // Made at the first request, so the caller gets a list it can fill. The unit owns it, and
    // qzppudestroy releases it.
    if (!u.propertyList) u.propertyList = std::make_unique<qzxpr>();
    a.propertyList = u.propertyList.get();
  }
  if (a.b(pb::kSplitter)) a.splitter = h.splitter;
  if (a.b(pb::kBuiltin)) a.builtin = u.is(kQzppuBuiltin);
  if (a.b(pb::kDebugStub)) a.debugStub = h.is(kQzppuDebugStub);
  if (a.b(pb::kStoredStub)) a.storedStub = h.is(kQzppuStoredStub);
  if (a.a(pa::kDependencyStub)) a.dependencyStub = u.is(kQzppuDependencyStub);
  if (a.b(pb::kKeep)) a.keep = h.is(kQzppuKeep);
  if (a.b(pb::kCompanion)) {
    a.companion = nullptr;
    // Each pair works both ways: a unit of kind 0x8 looks for 0x4, and one of 0x4 for 0x8. A kind
    // outside the pairs has no companion. The search covers the session's current namespace, which
    // need not be the unit's own.
    static constexpr std::uint32_t pairs[][2] = {{0x4, 0x8}, {0x10, 0x20}, {0x40, 0x80}};
    std::uint32_t other = 0;
    for (const auto& p : pairs) {
      if (u.kind == p[0]) other = p[1];
      if (u.kind == p[1]) other = p[0];
    }
    if (other && cx && cx->currentNamespace) {
      std::string name = qzppugname(env, *cx, u).value_or("");
      qzpns* ns = cx->currentNamespace;
      for (std::size_t i = 0; i < ns->units.count(); ++i) {
        qzppu* c = ns->units.at(i);
        if (c != &u && c->kind == other && peekName(*c) == name) {
          a.companion = c;
          break;
        }
      }
    }
  }
  if (a.b(pb::kStandardExtension))
    a.standardExtension = cx && qzpluisstdextension(*cx, h) ? 1 : 0;
  if (a.b(pb::kReadOnly)) a.readOnly = h.is(kQzppuReadOnly);
  if (a.b(pb::kAllowedKinds)) a.allowedKinds = h.allowedKinds;
  if (a.b(pb::kLabel | pb::kLabelLength) && cx) {
    std::string label = qzppulabel(env, *cx, u);
    giveText(label, a.label, a.b(pb::kLabel), a.b(pb::kLabelLength));
  }
  if (a.b(pb::kNamespace)) a.ns = h.ns;
  if (a.b(pb::kWordD)) a.wordD = u.wordD;
  if (a.b(pb::kLibrary)) a.library = u.library;
  if (a.b(pb::kStoredWords)) a.storedWords = u.storedWords;
  if (a.b(pb::kFullName | pb::kFullNameLength)) {
    std::string full;
    if (common::MsgCode rc = qzppufullnameprop(env, u, full)) return rc;
    giveText(full, a.fullName, a.b(pb::kFullName), a.b(pb::kFullNameLength));
  }
  if (a.c(pc::kRemote)) a.remote = u.remote ? &*u.remote : nullptr;
  return 0;
}

// Fields are applied one after another, so a failure or a cancelled clash keeps the earlier ones.
// The order matters: splitter and allowed kinds come first so that they govern new text in the
// same call, while kind and explicit name come after it and override what the text gave.
int qzppuset(common::Env& env, qzppu& u, qzppuattrs& a) {
  SuppressScope scope(u, a);
  const bool copy = u.parent != nullptr;
  if (copy && (a.a(pa::kTitle) || a.b(pb::kView | pb::kLocation | pb::kExplicitName | pb::kKeep))) {
    env.errors().push(kQzppuEditCopy);
    return kQzppuFailed;
  }
  qzpcx* cx = u.context;
  qzppu& h = head(u);
  const bool builtin = u.is(kQzppuBuiltin);
  if (a.b(pb::kSplitter)) h.splitter = a.splitter;
  if (a.b(pb::kAllowedKinds)) h.allowedKinds = a.allowedKinds;
  // Lasts only when no text is given in the same call, since qzppusset then sets the flag itself.
  if (a.a(pa::kModified)) u.setFlag(kQzppuModified, a.modified != 0);
  if (a.a(pa::kSource | pa::kLeading | pa::kTrailing)) {
    if (builtin && !a.a(pa::kSource)) {
      env.errors().push(kQzppuBuiltinRefused);
      return kQzppuFailed;
    }
    if (!cx) return kQzppuFailed;
    int rc = qzppusset(env, *cx, u, a, 1);
    if (rc != kQzppuDone) return rc;
  }
  if (a.a(pa::kTitle)) h.title = takeText(a.title, a.a(pa::kTitleLength));
  if (a.a(pa::kKind)) {
    if (builtin) {
      env.errors().push(kQzppuBuiltinRefused);
      return kQzppuFailed;
    }
    u.kind = a.kind;
  }
  if (a.a(pa::kClientWord)) u.clientWord = a.clientWord;
  if (a.b(pb::kView)) h.view = std::move(a.view.give);
  if (a.b(pb::kLocation)) {
    if (builtin) {
      env.errors().push(kQzppuBuiltinRefused);
      return kQzppuFailed;
    }
    h.location = a.location;
    if (qzppunotify(env, h, kQzppuEvLocation, 0)) return kQzppuFailed;
  }
  if (a.b(pb::kExplicitName)) {
    h.explicitName = takeText(a.explicitName, a.b(pb::kExplicitNameLength));
    h.setFlag(kQzppuNameStale, true);
    qzpnsidxrenamed(h, h.nameCache);
  }
  if (a.b(pb::kDebugStub)) {
    // Becoming a stub also makes the unit read-only, but ceasing to be one does not make it
    // writable. The read-only field is applied further down, so a value given in the same call
    // wins.
    if (a.debugStub) h.flags |= kQzppuDebugStub | kQzppuReadOnly;
    else h.setFlag(kQzppuDebugStub, false);
  }
  if (a.b(pb::kStoredStub)) {
    if (a.storedStub) h.flags |= kQzppuStoredStub | kQzppuReadOnly;
    else h.setFlag(kQzppuStoredStub, false);
  }
  if (a.a(pa::kDependencyStub)) u.setFlag(kQzppuDependencyStub, a.dependencyStub != 0);
  if (a.b(pb::kKeep)) h.setFlag(kQzppuKeep, a.keep != 0);
  if (a.b(pb::kReadOnly)) h.setFlag(kQzppuReadOnly, a.readOnly != 0);
  if (a.b(pb::kStoredWords)) u.storedWords = a.storedWords;
  if (a.b(pb::kLibrary)) u.library = a.library;
  return kQzppuDone;
}

common::MsgCode qzppuinvalidate(common::Env& env, qzppu& u, bool cascade, bool notify) {
  qzpcx* cx = u.context;
  // A session that cannot compile could not rebuild the results, so they stay and the call counts
  // as done. A restricted session without the invalidate feature is treated alike.
  if (!cx || !cx->canCompile) return 0;
  if ((cx->mode & kQzpcxRestricted) && !(cx->mode & kQzpcxFeatureInvalidate)) return 0;
  if (common::MsgCode rc = qzppurunning(env, *u.context, &u)) return rc;
  if (!u.is(kQzppuCompiled)) {
    u.bindRefs.clear();
    return 0;
  }
  // A unit read back from its compiled image alone keeps it: it has no
  // source to be compiled from again.
  if (qzppuimageonly(u)) return 0;
  u.bindRefs.clear();
  // Has to be read before the image and the checked code are cleared below, because the answer
  // comes from them. Only a compiled base unit passes the invalidation on.
  const bool compiledBase = !u.parent && qzppucompiledunit(u);
  if (!compiledBase) cascade = false;
  const bool hadImage = !u.image.empty();
  // Cleared before the dependants are visited, which ends the recursion for units that depend on
  // each other: reaching this unit again finds it not compiled and returns.
  u.setFlag(kQzppuCompiled, false);
  u.setFlag(kQzppuModified, true);
  u.messages.clear();
  u.dependsOn.clear();
  u.depDependsOn.clear();
  if (u.dependants) u.dependants->clear();
  u.depDependants.clear();
  common::MsgCode first = 0;
  // The first error is kept while the remaining steps still run, so a failing observer cannot
  // leave the unit half invalidated. The dependants are then not visited.
  auto keep = [&](common::MsgCode rc) {
    if (rc && !first) first = rc;
  };
  if (compiledBase) {
    // Runs while the image and checked code still exist; they are dropped only after the release
    // event.
    keep(qzppudinstantiate(env, u));
    if (!u.is(kQzppuBuiltin)) keep(qzppunotify(env, u, kQzppuEvReleased, kQzpcxEvReleased));
  }
  u.image.clear();
  u.checked.reset();
  u.setFlag(kQzppuImageA | kQzppuImageB, false);
  if (notify && (compiledBase || hadImage)) keep(qzppunotify(env, u, kQzppuEvInvalid, kQzpcxEvInvalid));
  keep(qzppunotify(env, u, kQzppuEvResults, kQzpcxEvResults));
  if (first) return first;
  // No unit can depend on an anonymous block: it has no name to call. While
  // the session is torn down its units go without touching the others: an
  // invalidated unit would mark its library changed, and closing would ask
  // to save a library that was saved.
  if (cascade && !(u.kind & kQzppuBlock) && !(cx->mode & kQzpcxTornDown)) {
    for (qzppu* d : dependantsOf(*cx, u)) {
      // A unit destroyed or invalidated by an earlier step no longer lists
      // this one.
      if (!u.dependsOn.usedBy(d)) continue;
      // Dependants send their invalid event even when this unit was asked to leave its own out.
      if (common::MsgCode rc = qzppuinvalidate(env, *d, true, true)) return rc;
    }
  }
  return 0;
}

common::MsgCode qzppupredestroy(common::Env& env, qzppu& u) {
  if (u.context)
    if (common::MsgCode rc = qzppurunning(env, *u.context, &u)) return rc;
  if (!u.parent && qzppucompiledunit(u)) {
    // Sent before the code is dropped, and its result is ignored. The flag set below keeps
    // qzppudestroy from sending the event a second time.
    if (!varShare())
      qzppunotify(env, u, kQzppuEvDropState, kQzpcxEvDropState);
    u.image.clear();
    u.checked.reset();
  }
  u.flags |= kQzppuPreDestroyed;
  return 0;
}

// Null is accepted. A running unit is refused and stays whole; past that check the unit is
// destroyed even if a step fails, and the first error is returned. A nonzero result therefore does
// not by itself mean that the unit still exists.
common::MsgCode qzppudestroy(common::Env& env, qzppu* unit) {
  if (!unit) return 0;
  qzppu& u = *unit;
  qzpcx* cx = u.context;
  if (cx)
    if (common::MsgCode rc = qzppurunning(env, *cx, &u)) return rc;
  if (!u.parent) u.flags |= kQzppuKeep;
  else u.parent->observers.remove(&u);
  common::MsgCode first = qzppumcancel(env, u, 1);
  if (cx && cx->currentUnit == &u) cx->currentUnit = nullptr;
  // Observers hear of the end while the unit still has its text, results and place in the
  // namespace. For a unit without observers the session is not sent this event either.
  if (u.observers.count() > 0) {
    common::MsgCode rc = qzppunotify(env, u, kQzppuEvDestroy, kQzpcxEvDestroy);
    if (rc && !first) first = rc;
  }
  // The invalidation below would otherwise announce new results for a unit that is about to go.
  u.suppressed |= kQzppuEvResults;
  // A block's code goes with it: the prompt runs block after block in one
  // engine session (the engine keeps it while a run still uses it).
  if (cx && (u.kind & kQzppuBlock) && u.checked)
    if (qzhvsinstance* in = qzhvsof(*cx); in && in->currentSession())
      (void)in->currentSession()->unload(u.checked.get());
  if (common::MsgCode rc = qzppuinvalidate(env, u, true, false); rc && !first) first = rc;
  if (!u.parent) {
    // After the invalidation this still holds only for a unit it left alone, such as one with
    // nothing but an image or one in a session that cannot compile.
    if (!u.is(kQzppuPreDestroyed) && qzppucompiledunit(u) && !varShare())
      qzppunotify(env, u, kQzppuEvDropState, kQzpcxEvDropState);
    if (u.ns) u.ns->units.removeItem(&u);
    qzpnsidxchanged();
  } else {
    u.parent->openCopy = nullptr;
  }
  // No other unit, and no resolution record, keeps a pointer to this one.
  if (cx) qzpnsrforget(*cx, u);
  u.dependsOn.detach();
  // Looks through the other units for each unit destroyed. During teardown this is skipped;
  // qzpputeardown clears the same lists in a single pass.
  if (cx && !(cx->mode & kQzpcxTornDown))
    forEachUnit(*cx, [&](qzppu& o) {
      o.depDependsOn.removeItem(&u);
      if (o.dependants) o.dependants->removeItem(&u);
      o.depDependants.removeItem(&u);
    });
  // Values hung on the unit (such as its conversion state) are released
  // through their own release procedures.
  if (u.propertyList) {
    common::MsgCode rc = qzxprdestroy(env, u.propertyList);
    if (rc && !first) first = rc;
  }
  // The unit is freed on return, so nothing after this may use it.
  std::unique_ptr<qzppu> owned(unit);
  return first;
}

// Clears the pointers units hold to each other, and the resolution records, so that units can then
// be destroyed in any order without one reaching another already gone. The dependsOn lists are
// left to qzppudestroy, which detaches them.
void qzpputeardown(qzpcx& cx) {
  forEachUnit(cx, [](qzppu& u) {
    u.depDependsOn.clear();
    u.depDependants.clear();
    if (u.dependants) u.dependants->clear();
  });
  qzpnsrforgetall(cx);
}

}  // namespace qz
