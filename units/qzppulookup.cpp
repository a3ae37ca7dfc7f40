// Finding program units by name and kind in the session's current namespace, the units that depend on a unit.
#include "units/qzppulookup.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzpsdfind.h"

namespace qz {

namespace {

std::vector<qzppu*> match(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds,
                          std::uint32_t mode) {
  // Without a current namespace every search built on this finds nothing, and no error is pushed.
  if (!cx.currentNamespace) return {};
  return qzpns07do_pumtch(env, cx.currentNamespace, name, kinds, mode);
}

}  // namespace

qzppu* qzppu02do_find(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds,
                      std::uint32_t mode) {
  // Only the part after the last slash is searched for: "/NS/PU_001" looks for PU_001.
  std::vector<qzppu*> all = match(env, cx, qzppupkgn(name), kinds, mode);
  return all.empty() ? nullptr : all.front();
}

qzppu* qzppufind(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds) {
  return qzppu02do_find(env, cx, name, kinds, 3);
}

// Searches the session first, then asks qzpsdfindpu for one wanted kind at a time and stops at the
// first hit. If both a package body and its specification are wanted, the specification is asked
// for only when no body turns up.
qzppu* qzppufindorload(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds) {
  if (qzppu* u = qzppufind(env, cx, name, kinds)) return u;
  for (std::uint32_t kind : {kQzppuProcedureBody, kQzppuFunctionBody, kQzppuPackageBody, kQzppuTypeBody,
                             kQzppuProcedureSpec, kQzppuFunctionSpec, kQzppuPackageSpec, kQzppuTypeSpec})
    if (kinds & kind)
      if (qzppu* u = qzpsdfindpu(env, cx, name, kind); u && (u->kind & kinds)) return u;
  return nullptr;
}

std::vector<qzppu*> qzppulfind(common::Env& env, qzpcx& cx, std::string_view name,
                               std::uint32_t kinds) {
  return match(env, cx, qzppupkgn(name), kinds, 0x1f);
}

std::vector<qzppu*> qzppumtch(common::Env& env, qzpcx& cx, std::string_view name,
                              std::uint32_t kinds) {
  return match(env, cx, name, kinds, 0x1f);
}

qzppu* qzppuafnd(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds) {
  std::vector<qzppu*> all = qzppulfind(env, cx, name, kinds);
  for (qzppu* u : all)
    if (u->is(kQzppuDependencyStub)) return u;
  return all.empty() ? nullptr : all.front();
}

namespace unitint {

// Sorts the reverse list by each unit's position in the session walk. If users are C, A, X and the
// walk meets A, B, C, the ranks are A 0 and C 2, X is never met, and the result is A, C, X.
std::vector<qzppu*> dependantsOf(qzpcx& cx, const qzppu& u) {
  std::vector<qzppu*> users = u.dependsOn.users();
  // One unit or none needs no sorting, which spares the walk.
  if (users.size() < 2) return users;
  // The reverse list is in the order units listed u; callers and observers
  // see dependants in the order of the session instead, one walk for all.
  std::unordered_map<const qzppu*, std::size_t> rank;
  // The largest size_t marks a unit as not met yet; those that keep it sort last, in their old
  // order among themselves.
  for (qzppu* w : users) rank.emplace(w, static_cast<std::size_t>(-1));
  std::size_t next = 0;
  forEachUnit(cx, [&](qzppu& w) {
    if (auto it = rank.find(&w); it != rank.end()) it->second = next;
    ++next;
  });
  std::stable_sort(users.begin(), users.end(),
                   [&](const qzppu* a, const qzppu* b) { return rank[a] < rank[b]; });
  return users;
}

}  // namespace unitint

std::vector<qzppu*> qzppurdon(common::Env&, qzpcx& cx, const qzppu& unit, bool copies) {
  std::vector<qzppu*> out;
  if (cx.mode & kQzpcxRestricted) return out;
  for (qzppu* w : unitint::dependantsOf(cx, unit))
    if (copies || !w->parent) out.push_back(w);
  return out;
}

// Places each unit after its dependencies, depth first. If A depends on B and B on C, the list A,
// B, C comes out as C, B, A. Duplicates in the list come out once.
std::vector<qzppu*> qzppusort(common::Env&, const std::vector<qzppu*>& units) {
  std::vector<qzppu*> out;
  out.reserve(units.size());
  std::vector<const qzppu*> placing;  // the chain being placed, against cycles
  std::function<void(qzppu*)> place = [&](qzppu* u) {
    if (std::find(out.begin(), out.end(), u) != out.end()) return;
    // With A and B depending on each other, placing A starts B, B finds A already under way and is
    // put out first, then A follows.
    if (std::find(placing.begin(), placing.end(), u) != placing.end()) return;
    placing.push_back(u);
    for (std::size_t i = 0; i < u->dependsOn.count(); ++i) {
      qzppu* d = u->dependsOn.at(i);
      // Only dependencies within the list are followed, so two units linked through one outside it
      // are not ordered by that link.
      if (std::find(units.begin(), units.end(), d) != units.end()) place(d);
    }
    placing.pop_back();
    if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(u);
  };
  for (qzppu* u : units) place(u);
  return out;
}

void qzppuchown(common::Env&, qzppu& unit, const qzpli* oldLibrary, qzpli* newLibrary) {
  // A unit with any other library is left alone; a null old library matches units that have none.
  if (unit.library == oldLibrary) unit.library = newLibrary;
}

}  // namespace qz
