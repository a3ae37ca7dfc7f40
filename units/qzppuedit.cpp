// Edit copies: an editor opens a copy of a unit, changes and compiles it,
// and then accepts, applies, cancels or reverts it.
#include "common/env.h"
#include "units/qzpbr.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "units/qzppurun.h"
#include "units/qzppucomp.h"
#include "units/qzppuint.h"
#include "units/qzpsp.h"

namespace qz {

using namespace unitint;

// Copies form a chain: parent leads from a copy to what it was opened from, openCopy leads the
// other way. This follows parent up to the base unit, the one with no parent. A base unit gives
// itself and null gives null.
qzppu* qzppuzero(qzppu* unit) {
  while (unit && unit->parent) unit = unit->parent;
  return unit;
}

qzppu* qzppulast(qzppu* unit) {
  while (unit && unit->openCopy) unit = unit->openCopy;
  return unit;
}

// Adds the results of s to t: messages, dependencies and bind references are appended to whatever
// t already holds, not put in its place. The specification text is replaced only when s has one,
// while the compiled flag is taken over either way.
common::MsgCode qzppuc2copy(common::Env& env, qzppu& t, qzppu& s, bool notify) {
  for (const auto& m : s.messages) t.messages.push_back(qzpmgcopy(env, *m));
  t.dependsOn.appendAll(s.dependsOn);
  t.depDependsOn.appendAll(s.depDependsOn);
  for (const auto& r : s.bindRefs) t.bindRefs.push_back(qzpbrcopy(env, *r));
  if (s.specText) t.specText = s.specText;
  t.setFlag(kQzppuCompiled, s.is(kQzppuCompiled));
  if (notify) return qzppunotify(env, t, kQzppuEvResults, kQzpcxEvResults);
  return 0;
}

// Makes a copy in two steps: qzppucreate takes the texts and flags as attributes, then qzppuc2copy
// adds the compile results. A unit can have one open copy at a time; a deeper one is opened on the
// copy itself.
qzppu* qzppuopen(common::Env& env, qzppu& u) {
  if (!u.context) {
    env.errors().push(kQzppuNull);
    return nullptr;
  }
  if (u.openCopy) {
    env.errors().push(kQzppuCopyOpen);
    return nullptr;
  }
  if (u.is(kQzppuBuiltin)) {
    env.errors().push(kQzppuBuiltinRefused);
    return nullptr;
  }
  if (qzppuimageonly(u)) {
    env.errors().push(kQzppuNoSource, {unitint::peekName(u)});
    return nullptr;
  }
  if (qzppunotify(env, u, kQzppuEvRead, 0)) return nullptr;
  qzppuattrs a;
  a.words(pa::kParent | pa::kSource | pa::kLeading | pa::kTrailing | pa::kClientWord | pa::kKind |
              pa::kDependencyStub,
          pb::kDebugStub | pb::kStoredStub | pb::kReadOnly);
  a.parent = &u;
  // These pointers reach into the strings of u, so its texts must stay unchanged until qzppucreate
  // has returned.
  a.source.text = u.source ? u.source->c_str() : nullptr;
  a.leading.text = u.leading ? u.leading->c_str() : nullptr;
  a.trailing.text = u.trailing ? u.trailing->c_str() : nullptr;
  // The length bit is set only for a text that exists; an absent text goes as a null pointer
  // without a length.
  if (u.source) {
    a.mask[0] |= pa::kSourceLength;
    a.source.length = u.source->size();
  }
  if (u.leading) {
    a.mask[0] |= pa::kLeadingLength;
    a.leading.length = u.leading->size();
  }
  if (u.trailing) {
    a.mask[0] |= pa::kTrailingLength;
    a.trailing.length = u.trailing->size();
  }
  a.clientWord = u.clientWord;
  a.kind = u.kind;
  a.dependencyStub = u.is(kQzppuDependencyStub);
  a.debugStub = u.is(kQzppuDebugStub);
  a.storedStub = u.is(kQzppuStoredStub);
  a.readOnly = u.is(kQzppuReadOnly);
  // The head's read-only flag is lifted while the copy takes its text.
  qzppu& h = head(u);
  const bool readOnly = h.is(kQzppuReadOnly);
  h.setFlag(kQzppuReadOnly, false);
  qzppu* copy = qzppucreate(env, *u.context, a);
  // Restored before the result is tested, so a failed creation leaves the head's flag as it was
  // too.
  h.setFlag(kQzppuReadOnly, readOnly);
  if (!copy) return nullptr;
  // A copy that cannot be completed is taken away again, so that the unit
  // does not stay blocked by a half-made copy.
  auto fail = [&]() -> qzppu* {
    common::ErrorFrame frame(env.errors());
    qzppudestroy(env, copy);
    return nullptr;
  };
  if (qzppuc2copy(env, *copy, u, false)) return fail();
  // A new copy equals its original. Apply and revert read this flag to decide whether there is
  // anything to do.
  copy->setFlag(kQzppuModified, false);
  if (qzppunotify(env, u, kQzppuEvOpened, 0)) return fail();
  // Registered last: the copy is the callback's data pointer, and the failure exits above destroy
  // a copy that was never registered.
  u.observers.add(kQzppuEvSource | kQzppuEvResults, qzppucnotify, copy);
  return copy;
}

// Called with the copy as data when its original's source or results change. A copy without edits
// is refreshed from the original; one with edits keeps them.
common::MsgCode qzppucnotify(common::Env& env, void* data, std::uint32_t, void*, void*) {
  qzppu& c = *static_cast<qzppu*>(data);
  // While qzppuapply writes this copy into its original, the resulting events must not make the
  // copy take its text back from there.
  if (c.is(kQzppuApplying)) return 0;
  if (common::MsgCode rc = qzppunotify(env, c, kQzppuEvRead, 0)) return rc;
  if (c.is(kQzppuModified)) return 0;
  // qzppurevert does nothing for an unmodified copy and refuses one that has a copy of its own.
  // The flag is set and openCopy hidden so that it does its work here.
  c.setFlag(kQzppuModified, true);
  qzppu* open = c.openCopy;
  c.openCopy = nullptr;
  common::MsgCode rc = qzppurevert(env, c);
  // Put back whether or not the revert succeeded, or the deeper copy would drop out of the chain.
  c.openCopy = open;
  return rc;
}

// Takes texts, kind, client word and compile results again from the parent. A base unit or an
// unmodified copy returns 0 untouched.
common::MsgCode qzppurevert(common::Env& env, qzppu& c) {
  if (c.openCopy) {
    env.errors().push(kQzppuCopyOpen);
    return kQzppuCopyOpen;
  }
  if (!c.parent || !c.is(kQzppuModified)) return 0;
  qzppu& p = *c.parent;
  qzppuattrs a;
  a.words(pa::kSource | pa::kLeading | pa::kTrailing);
  auto put = [](qzpcxtext& slot, const std::optional<std::string>& text, std::uint32_t companion,
                qzppuattrs& at) {
    slot.text = text ? text->c_str() : nullptr;
    if (text) {
      at.mask[0] |= companion;
      slot.length = text->size();
    }
  };
  put(a.source, p.source, pa::kSourceLength, a);
  put(a.leading, p.leading, pa::kLeadingLength, a);
  put(a.trailing, p.trailing, pa::kTrailingLength, a);
  int rc = qzppusset(env, *c.context, c, a, 0);
  // qzppusset gives a status, but callers here expect a message code: the last pushed error, or
  // kQzppuEditCopy when there is none, so a failure never comes back as 0.
  if (rc != kQzppuDone) return env.errors().last() ? env.errors().last() : kQzppuEditCopy;
  c.kind = p.kind;
  c.clientWord = p.clientWord;
  // Results go in after the text, and with an event, which is one of those qzppuopen registers a
  // deeper copy for.
  return qzppuc2copy(env, c, p, true);
}

namespace {

// Invalidates the units that depended on a unit whose compiled form
// changed; those destroyed or invalidated meanwhile no longer list it.
common::MsgCode invalidateAll(common::Env& env, const qzppu& base, const std::vector<qzppu*>& units) {
  for (qzppu* d : units) {
    // An earlier round may have destroyed d, so the pointer is looked up first and followed only
    // if still listed.
    if (!base.dependsOn.usedBy(d)) continue;
    if (common::MsgCode rc = qzppuinvalidate(env, *d, true, true)) return rc;
  }
  return 0;
}

// Holds the applying flag for one scope, so every early return of qzppuapply clears it again.
class ApplyingScope {
 public:
  explicit ApplyingScope(qzppu& c) : c_(c) { c_.setFlag(kQzppuApplying, true); }
  ~ApplyingScope() { c_.setFlag(kQzppuApplying, false); }
  ApplyingScope(const ApplyingScope&) = delete;
  ApplyingScope& operator=(const ApplyingScope&) = delete;

 private:
  qzppu& c_;
};

// Two absent texts do not count as the same here; the caller tests for that case itself.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && *a == *b;
}

}  // namespace

// Writes the copy's text and compile results into its parent, leaving the copy open. The refusals
// and the user's confirmation come before the parent is touched; a failure after that point does
// not undo the steps already made.
int qzppuapply(common::Env& env, qzppu& c) {
  if (c.openCopy) {
    env.errors().push(kQzppuCopyOpen);
    return kQzppuFailed;
  }
  if (!c.parent) return kQzppuDone;
  qzppu& p = *c.parent;
  qzpcx& cx = *c.context;
  if (qzppurunning(env, cx, &p)) return kQzppuFailed;
  std::string name = qzppugname(env, cx, c).value_or("");
  int found = 0;
  // With no name given, name, kind and namespace are taken from the copy, so the 0 and null passed
  // here are not used. Only whether a clash exists is asked, not which units.
  if (qzppugclashes(env, cx, c, std::nullopt, 0, nullptr, found, nullptr)) return kQzppuFailed;
  if (!c.is(kQzppuModified)) return kQzppuDone;
  if (c.is(kQzppuBuiltin)) {
    env.errors().push(kQzppuBuiltinRefused);
    return kQzppuFailed;
  }
  if (qzpputvalidate(env, cx, c)) return kQzppuFailed;
  if (found) {
    int yes = 0;
    std::array<std::string_view, 1> args{name};
    if (qzpcxconfirm(env, cx, kQzppuAskApply, args, yes)) return kQzppuFailed;
    if (!yes) return kQzppuCancelled;
  }
  ApplyingScope applying(c);
  const bool base = p.parent == nullptr;
  // Collected before the parent is invalidated, because the steps below need the units that relied
  // on its old compiled form.
  std::vector<qzppu*> dependants;
  if (base && qzppucompiledunit(p)) dependants = dependantsOf(cx, p);
  if (qzppuinvalidate(env, p, false, false)) return kQzppuFailed;
  qzppuattrs a;
  // Gathers the mask bits of the texts to write. If only the source was edited it ends as kSource
  // | kSourceLength; if the source was removed, as kSource alone with a null text.
  std::uint32_t differ = 0;
  auto take = [&](const std::optional<std::string>& mine, const std::optional<std::string>& theirs,
                  qzpcxtext& slot, std::uint32_t bit, std::uint32_t companion) {
    if (sameText(mine, theirs) || (!mine && !theirs)) return;
    differ |= bit;
    slot.text = mine ? mine->c_str() : nullptr;
    if (mine) {
      differ |= companion;
      slot.length = mine->size();
    }
  };
  take(c.source, p.source, a.source, pa::kSource, pa::kSourceLength);
  take(c.leading, p.leading, a.leading, pa::kLeading, pa::kLeadingLength);
  take(c.trailing, p.trailing, a.trailing, pa::kTrailing, pa::kTrailingLength);
  const std::uint64_t oldSignature = p.specSignature;
  if (base) {
    if (qzppucompiledunit(p) && !varShare())
      if (qzppunotify(env, p, kQzppuEvDropState, kQzpcxEvDropState)) return kQzppuFailed;
    p.image.clear();
    p.checked.reset();
  }
  if (differ) {
    a.mask[0] = differ | pa::kSuppressed;
    // The source event is held back here and sent near the end, when kind, image and results fit
    // the new text.
    a.suppressed = p.suppressed | kQzppuEvInvalid | kQzppuEvSource;
    if (qzppuset(env, p, a) != kQzppuDone) return kQzppuFailed;
  }
  p.kind = c.kind;
  if (!c.is(kQzppuCompiled)) {
    if (invalidateAll(env, p, dependants)) return kQzppuFailed;
  } else {
    if (base) {
      // Copied now, since qzppuc2copy below overwrites the parent's specification text.
      std::optional<std::string> oldSpec = p.specText, newSpec = c.specText;
      if (!c.image.empty()) {
        p.image = c.image;
        p.setFlag(kQzppuImageA, c.is(kQzppuImageA));
        p.setFlag(kQzppuImageB, c.is(kQzppuImageB));
      }
      // Must be worked out before the parent takes over the copy's signature.
      const bool checkedSame = c.checked && c.specSignature == oldSignature;
      if (c.checked) {
        p.checked = c.checked;
        p.specSignature = c.specSignature;
      }
      // Dependants keep their compiled form when the specification is the
      // same as before.
      bool same = checkedSame || (oldSpec && newSpec && !qzpspdifferent(env, *oldSpec, *newSpec));
      if (!same && invalidateAll(env, p, dependants)) return kQzppuFailed;
      if (same && qzppuinvbody(env, p)) return kQzppuFailed;
    } else {
      // The parent is itself a copy here, so image and checked form are moved out of c; a base
      // unit gets duplicates and c keeps its own.
      p.image = std::move(c.image);
      c.image.clear();
      p.checked = std::move(c.checked);
      p.specSignature = c.specSignature;
      p.setFlag(kQzppuImageA, c.is(kQzppuImageA));
      p.setFlag(kQzppuImageB, c.is(kQzppuImageB));
    }
    if (qzppuc2copy(env, p, c, true)) return kQzppuFailed;
  }
  if (differ)
    if (qzppunotify(env, p, kQzppuEvSource, kQzpcxEvSource)) return kQzppuFailed;
  c.setFlag(kQzppuModified, false);
  if (qzppunotify(env, c, kQzppuEvApplied, 0)) return kQzppuFailed;
  if (base && (!p.location || p.location->kind != common::Location::Kind::SessionOnly)) {
    auto loc = std::make_shared<common::Location>();
    loc->kind = common::Location::Kind::SessionOnly;
    loc->subKind = 2;
    qzppuattrs l;
    l.words(0, pb::kLocation);
    l.location = loc;
    if (qzppuset(env, p, l) != kQzppuDone) return kQzppuFailed;
  }
  return kQzppuDone;
}

// Applies, then destroys the copy. On kQzppuDone a copy that had a parent no longer exists; if the
// apply failed or was cancelled, it stays open.
int qzppuaccept(common::Env& env, qzppu& c) {
  if (c.openCopy) {
    env.errors().push(kQzppuCopyOpen);
    return kQzppuFailed;
  }
  if (!c.parent) return kQzppuDone;
  int rc = qzppuapply(env, c);
  if (rc != kQzppuDone) return rc;
  return qzppudestroy(env, &c) ? kQzppuFailed : kQzppuDone;
}

common::MsgCode qzppucancel(common::Env& env, qzppu& c) {
  if (c.openCopy) {
    env.errors().push(kQzppuCopyOpen);
    return kQzppuCopyOpen;
  }
  if (!c.parent) return 0;
  // Saved first, because c is gone after the destroy.
  qzppu* p = c.parent;
  if (common::MsgCode rc = qzppudestroy(env, &c)) return rc;
  // A unit made only to be edited goes with its first cancelled copy.
  if (!p->parent && !p->is(kQzppuKeep) && !p->source) return qzppudestroy(env, p);
  return 0;
}

// Accepts copies from the innermost outwards, down to the one at the given depth. With three
// copies and depth 2 the loop runs 3 - 2 + 1 = 2 times: copies 3 and 2 go, copy 1 stays.
int qzppumaccept(common::Env& env, qzppu& u, std::uint32_t depth) {
  std::uint32_t n = 0;
  for (qzppu* c = u.openCopy; c; c = c->openCopy) ++n;
  // Also keeps the unsigned n - depth below from wrapping round.
  if (n < depth) return kQzppuDone;
  for (std::uint32_t i = 0; i < n - depth + 1; ++i) {
    qzppu* last = qzppulast(&u);
    // Reached with depth 0, where the count is one more than there are copies.
    if (last == &u) break;
    if (int rc = qzppuaccept(env, *last)) return rc;
  }
  return kQzppuDone;
}

// Same range as qzppumaccept: with three copies and depth 2, copies 3 and 2 are cancelled and the
// loop ends at n = 1.
common::MsgCode qzppumcancel(common::Env& env, qzppu& u, std::uint32_t depth) {
  std::uint32_t n = 0;
  for (qzppu* c = u.openCopy; c; c = c->openCopy) ++n;
  while (depth <= n && u.openCopy) {
    if (common::MsgCode rc = qzppucancel(env, *qzppulast(&u))) return rc;
    --n;
  }
  return 0;
}

common::MsgCode qzppummodified(common::Env&, qzppu& u, std::uint32_t depth, int& flag) {
  flag = 0;
  qzppu* at = &u;
  // Depth 0 starts at u itself, depth 1 at its first copy. A depth beyond the chain stops at the
  // innermost copy, which is still tested.
  for (std::uint32_t i = 0; i < depth && at->openCopy; ++i) at = at->openCopy;
  for (; at; at = at->openCopy)
    if (at->is(kQzppuModified)) {
      flag = 1;
      break;
    }
  return 0;
}

}  // namespace qz
