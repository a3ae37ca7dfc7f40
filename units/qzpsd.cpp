// The engine service vector: the services the library offers the engine, 131 slots.
#include "units/qzpsd.h"

namespace qz {

std::unique_ptr<qzpsd> qzpsdcreate(common::Env&) { return std::make_unique<qzpsd>(); }

// The slots hold untyped function pointers; the conversion slot's type is
// fixed here so that its users never cast themselves.
void qzpsdsetconversion(qzpsd& sd, qzpsdconversion callback) {
  sd.slots[kQzpsdConversion] = reinterpret_cast<void (*)()>(callback);
}

qzpsdconversion qzpsdgetconversion(const qzpsd* sd) {
  return sd ? reinterpret_cast<qzpsdconversion>(sd->slots[kQzpsdConversion]) : nullptr;
}

}  // namespace qz
