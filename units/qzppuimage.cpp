// A compiled unit's image, the compiled form rebuilt from it, and the masks
// of a unit's own stored form. The engine side of images is installed by the
// execution layer (qzpep's image hooks).
#include "units/qzppuimage.h"

#include <string>
#include <vector>

#include "common/env.h"
#include "engine/symbols.h"
#include "units/qzpep.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzpsdfind.h"
#include "units/qzpsp.h"

namespace qz {

common::MsgCode qzppuencode(common::Env& env, qzppu* unit, bool partA) {
  if (!unit) {
    env.errors().push(kQzppuNoName);
    return kQzppuNoName;
  }
  const qzpepimagemaker& maker = qzpepgetimagemaker();
  if (!maker) {
    env.errors().push(kQzppuNoImages);
    return kQzppuNoImages;
  }
  const int before = env.errors().count();
  std::optional<std::vector<std::uint8_t>> made = maker(env, *unit, partA);
  if (!made) {
    if (env.errors().count() == before) env.errors().push(kQzppuNoImages);
    return env.errors().last();
  }
  unit->image = std::move(*made);
  return 0;
}

bool qzppudcode(common::Env& env, qzpcx& cx, qzppu& unit) {
  const qzpepinflate& inflate = qzpepgetinflate();
  if (unit.image.empty() || !inflate) return false;
  const std::string engineName = qzppugkgn(env, unit.ns, unitint::peekName(unit), std::nullopt);
  return inflate(env, cx, unit, engineName, unit.image);
}

common::MsgCode qzppuvalid(common::Env&, const qzppu& u, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  // Always: the kind, the character set, the total and the version.
  a = 0x80010088u;
  b = 0x2400u;
  c = 0;
  if (u.source) a |= pa::kSource;
  if (u.leading) a |= pa::kLeading;
  if (u.trailing) a |= pa::kTrailing;
  if (unitint::head(const_cast<qzppu&>(u)).title) a |= pa::kTitle;
  if (qzppucompiledunit(u)) a |= pa::kImage | pa::kImagePartA | pa::kImagePartB;
  if (!u.bindRefs.empty()) b |= pb::kBindRefs;
  if (u.view) b |= pb::kView;
  if (u.explicitName) b |= pb::kExplicitName;
  // The stored words go with every form: read back without them, a unit
  // would take the default words instead of its own.
  b |= pb::kStoredWords;
  return 0;
}

int qzppulset(common::Env& env, qzpcx& cx, qzppu& unit) {
  std::optional<std::string> name = qzppugname(env, cx, unit);
  if (!name) return kQzppuFailed;
  if (cx.mode & kQzpcxClashCheck) {
    int found = 0;
    std::vector<qzppu*> clashing;
    if (qzppugclashes(env, cx, unit, *name, unit.kind, unit.ns, found, &clashing)) return kQzppuFailed;
    if (found) {
      int cancelled = 0;
      if (qzppurmclashes(env, cx, clashing, unit.ns, *name, true, cancelled)) return kQzppuFailed;
      if (cancelled) return kQzppuCancelled;
    }
  }
  unit.specText.reset();
  if (unit.kind & kQzppuSubprogramBodies) {
    if (std::optional<std::string> whole = qzppugsource(env, unit); whole && !whole->empty()) {
      common::ErrorFrame quiet(env.errors());
      unit.specText = qzpspspec(env, *whole);
    }
  }
  unit.setFlag(kQzppuModified, false);
  unit.setFlag(kQzppuCompiled, true);
  unit.setFlag(kQzppuNameStale, true);
  if (cx.mode & kQzpcxRestricted) return kQzppuDone;
  // What the unit uses: the units its code was made against, and those its
  // specification names. The image tells of no database objects.
  std::vector<qzpepuse> uses;
  if (const qzpepimageuses& hook = qzpepgetimageuses(); hook && !unit.image.empty()) uses = hook(unit.image);
  if (unit.checked)
    for (const auto& used : unit.checked->used)
      if (used) uses.push_back({used->name, 0});
  unit.dependsOn.clear();
  unit.depDependsOn.clear();
  for (const qzpepuse& u : uses) {
    common::ErrorFrame quiet(env.errors());
    qzppu* d = qzpsdfindpu(env, cx, u.name, u.kind == kQzppuPackageBody ? std::uint32_t{kQzppuPackageBody} : 0x200u);
    if (d && d != &unit && !unit.dependsOn.contains(d)) unit.dependsOn.append(d);
  }
  return kQzppuDone;
}

}  // namespace qz
