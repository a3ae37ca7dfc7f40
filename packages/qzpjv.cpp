#include "packages/qzpjv.h"

namespace qz {

std::unique_ptr<qzpjv> qzpjvcreate(common::Env&, const char* pipeName) {
  auto jv = std::make_unique<qzpjv>();
  if (pipeName) jv->pipeName = pipeName;
  jv->field = &jv->owner;
  return jv;
}

common::MsgCode qzpjvdestroy(common::Env&, std::unique_ptr<qzpjv>) { return 0; }

}  // namespace qz
