// The parts of a compiled unit's image as DESCRIBE SIZE reports them.
#include "exec/qzpxcsize.h"

#include <string>

#include "common/env.h"
#include "engine/image.h"
#include "exec/qzpxc.h"
#include "exec/qzpxcimage.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace qz {

common::MsgCode qzpxcsize(common::Env& env, qzpcx& cx, qzppu& unit, qzpxcsizes& out) {
  out = {};
  // A unit read back from its image alone is measured on that image.
  if (qzppuimageonly(unit)) return qzpxcimagesizes(env, unit, out.code, out.debug);
  if (!unit.checked) return 0;
  qzhvsinstance* in = qzhvsof(cx);
  if (!in || !in->currentSession()) {
    env.errors().push(kQzpcxNoEngine);
    return kQzpcxNoEngine;
  }
  engine::vm::Session& session = *in->currentSession();
  if (common::MsgCode rc = qzpxcload(env, cx, session, unit)) return rc;
  engine::image::ImageSizes sizes;
  std::string why;
  if (engine::image::measure(session, *unit.checked, sizes, why) != engine::image::ImageStatus::Ok) {
    env.errors().push(kQzpxcNoImage, {qzppugname(env, cx, unit).value_or(""), why});
    return kQzpxcNoImage;
  }
  out.code = sizes.code;
  out.debug = sizes.debug;
  return 0;
}

}  // namespace qz
