// Dependency descriptors: one object a compiled program unit depends on, named as the library cache names it.
#include "units/qzpdr.h"

#include <array>

#include "common/env.h"
#include "common/errors.h"
#include "engine/unit_view.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpks.h"
#include "nls/nls.h"
#include "foundation/qzpst.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "units/qzpsdfind.h"

namespace qz {

namespace {

// Describes the objects a compiled unit depends on, and whole units, for the host. qzpdrlist makes
// name-only descriptors from a unit's dependencies; qzpdrget later resolves such a descriptor
// afresh and takes the type from the unit it finds, since the descriptor carries none. That type
// byte selects a row of one table, which gives both the kind code and the number of the display
// word. qzpdpu is a separate path: it resolves a name inside a kernel-call bracket, gets the
// checked unit and turns it into a view.
struct TypeRow {
  std::uint32_t kind;
  unsigned word;
};
// Indexed by the type byte, so the order of the rows matters: kQzpdrPackage, 9, gives kind 5 and
// word 6. Row 10, kQzpdrMissing, holds the same 0 and 4 that a byte outside the table gets.
constexpr std::array<TypeRow, 19> kTypes{{
    {4, 5}, {9, 10}, {1, 1}, {10, 11}, {11, 12}, {12, 13}, {2, 3}, {7, 8}, {8, 9}, {5, 6},
    {0, 4}, {6, 7}, {13, 14}, {14, 15}, {15, 16}, {16, 17}, {3, 2}, {17, 18}, {18, 19},
}};

// The object the descriptor names: the unit of that name (and owner, when
// it has one) the session resolves.
const qzppu* findObject(common::Env& env, qzpcx& cx, const qzpdr& d) {
  common::ErrorFrame quiet(env.errors());
  for (qzppu* u : qzppulfind(env, cx, d.name, kQzppuAnyKind)) {
    // Units nested in another unit are passed over, so a local subprogram cannot stand in for an
    // object of the same name.
    if (u->parent) continue;
    const auto owner = qzppugowner(*u);
    // Owners are compared only when both sides have one; a descriptor without an owner takes the
    // first outermost unit of that name.
    if (!d.owner.empty() && owner && *owner != d.owner) continue;
    return u;
  }
  return nullptr;
}

// The length is room on the way in and size on the way out. With both bits, PAYROLL and a room of
// 4 give PAYR and 4; with the length bit alone the result is 7 and the text is untouched. The text
// bit alone gives the whole text and also sets the length.
void cut(const std::string& text, std::string& out, std::size_t& length, bool textBit, bool lengthBit) {
  if (textBit && lengthBit) {
    out = text.substr(0, length);
    length = out.size();
  } else if (textBit) {
    out = text;
    length = text.size();
  } else if (lengthBit) {
    length = text.size();
  }
}

}  // namespace

std::uint32_t qzpdrkind(std::uint8_t type) { return type < kTypes.size() ? kTypes[type].kind : 0; }
unsigned qzpdrwordnumber(std::uint8_t type) { return type < kTypes.size() ? kTypes[type].word : 4; }

// A procedure's or function's specification and body share one type, while packages and types have
// a separate type for the body.
std::uint8_t qzpdrtype(std::uint32_t unitKind) {
  switch (unitKind) {
    case kQzppuPackageSpec: return kQzpdrPackage;
    case kQzppuPackageBody: return kQzpdrPackageBody;
    case kQzppuProcedureSpec:
    case kQzppuProcedureBody: return kQzpdrProcedure;
    case kQzppuFunctionSpec:
    case kQzppuFunctionBody: return kQzpdrFunction;
    case kQzppuTypeSpec: return kQzpdrType;
    case kQzppuTypeBody: return kQzpdrTypeBody;
    default: return kQzpdrMissing;
  }
}

common::MsgCode qzpdrget(common::Env& env, qzpcx& cx, const qzpdr* d, qzpdrattrs& a) {
  if (!d || d->name.empty()) return 0;
  const qzppu* object = findObject(env, cx, *d);
  if (!object) {
    env.errors().push(kQzpdrNotThere, {d->name});
    return kQzpdrNotThere;
  }
  if (!qzppucompiledunit(*object)) {
    env.errors().push(kQzpdrNoBody, {d->name});
    return kQzpdrNoBody;
  }
  const std::uint8_t type = qzpdrtype(object->kind);
  if (a.mask & kQzpdrKind) a.kind = qzpdrkind(type);
  cut(d->name, a.name, a.nameLength, a.mask & kQzpdrName, a.mask & kQzpdrNameLength);
  if (a.mask & (kQzpdrWord | kQzpdrWordLength)) {
    std::string word;
    common::MsgCode rc = 0;
    {
      common::ErrorFrame first(env.errors());
      rc = qzpstfind(env, cx, 0, common::msgcode("qzpdr", qzpdrwordnumber(type)), word);
    }
    // When the type's own word is missing, word 4 is tried outside the frame, and only a failure
    // of this second search is returned. The kind and name filled above stay filled in that case.
    if (rc && (rc = qzpstfind(env, cx, 0, common::msgcode("qzpdr", 4), word))) return rc;
    a.wordLength = word.size();
    if (a.mask & kQzpdrWord) a.word = std::move(word);
  }
  cut(d->owner, a.second, a.secondLength, a.mask & kQzpdrSecond, a.mask & kQzpdrSecondLength);
  return 0;
}

std::vector<qzpdr> qzpdrlist(common::Env& env, qzpcx& cx, const qzppu& unit) {
  std::vector<qzpdr> out;
  for (std::size_t i = 0; i < unit.dependsOn.count(); ++i) {
    qzppu* dep = unit.dependsOn.at(i);
    // An entry can be empty, and a dependency whose name cannot be had is left out below, so the
    // list may be shorter than the unit's count.
    if (!dep) continue;
    qzpdr d;
    d.name = qzppugname(env, cx, *dep).value_or(std::string());
    if (auto owner = qzppugowner(*dep)) d.owner = std::string(*owner);
    if (dep->remote) d.link = dep->remote->link;
    if (!d.name.empty()) out.push_back(std::move(d));
  }
  return out;
}

common::MsgCode qzpdpu(common::Env& env, qzpcx& cx, std::string_view name,
                       engine::view::UnitView& out) {
  // Measures the name as given, before it is reduced to its unit part, and shortens it for the
  // message.
  if (name.size() > kQzpdpuNameMax) {
    env.errors().push(kQzpdrNameTooLong, {std::string(name.substr(0, kQzppuNameMax))});
    return kQzpdrNameTooLong;
  }
  // Lives until the function returns, so the search, the compile and the describing all run inside
  // the bracket.
  qzpkcbracket bracket(env, cx);
  if (!bracket.ok()) return bracket.code() ? bracket.code() : env.errors().last();
  const std::string upper = nls::toUpper(qzppupkgn(name));
  if (!qzpsdfindpu(env, cx, upper, 0x200)) {
    env.errors().push(kQzpdrNotThere, {upper});
    return kQzpdrNotThere;
  }
  // Found as the compiler finds it: compiled first when it has no compiled
  // form yet, a failure noted among the unit's own messages.
  qzpsdunits units(env, cx);
  std::shared_ptr<const engine::CheckedUnit> checked;
  {
    common::ErrorFrame quiet(env.errors());
    checked = units.findUnit("", upper);
  }
  if (!checked) {
    env.errors().push(kQzpdrNoBody, {upper});
    return kQzpdrNoBody;
  }
  // The view is written only here, so each error return leaves the caller's view as it was.
  out = engine::view::describeUnit(*checked);
  return 0;
}

}  // namespace qz
