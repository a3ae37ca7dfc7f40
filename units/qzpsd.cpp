#include "units/qzpsd.h"

namespace qz {

std::unique_ptr<qzpsd> qzpsdcreate(common::Env&) { return std::make_unique<qzpsd>(); }

}  // namespace qz
