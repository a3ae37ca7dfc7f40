// A compiled unit's image, the compiled form rebuilt from it, and the masks
// of a unit's own stored form. The engine side of images is installed by the
// execution layer (qzpep's image hooks).
#include "units/qzppuimage.h"

#include "common/env.h"
#include "units/qzpep.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"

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

}  // namespace qz
