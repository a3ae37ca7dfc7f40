// Marks arithmetic followed by an HVS_INTEGER check of its own result.
#include "settled_checks.h"

#include <algorithm>

#include "engine/types.h"

namespace engine::vm {

namespace {

Opc settledForm(Opc op) {
  switch (op) {
    case Opc::Add: return Opc::AddI;
    case Opc::Sub: return Opc::SubI;
    case Opc::AddK: return Opc::AddKI;
    case Opc::SubK: return Opc::SubKI;
    default: return op;
  }
}

}  // namespace

// The last instruction has no successor to check it and is left alone; i + 1 < size also keeps an
// empty body from wrapping around.
void markSettledChecks(Proto& p) {
  for (std::size_t i = 0; i + 1 < p.code.size(); ++i) {
    Instr& I = p.code[i];
    const Opc settled = settledForm(I.op);
    if (settled == I.op) continue;
    const Instr& n = p.code[i + 1];
    if (n.op != Opc::Coerce || n.a != I.a || n.b >= p.types.size()) continue;
    const TypeSpec& t = p.types[n.b];
    if (static_cast<TypeKind>(t.kind) != TypeKind::Integer || t.hasRange) continue;
    // The binary search needs p.stops in ascending order.
    if (std::binary_search(p.stops.begin(), p.stops.end(), static_cast<std::uint32_t>(i + 1))) continue;
    I.op = settled;
  }
}

// Undoes only the opcode, since marking changes no operand; an opcode that was never marked passes
// through.
Opc imageForm(Opc op) {
  switch (op) {
    case Opc::AddI: return Opc::Add;
    case Opc::SubI: return Opc::Sub;
    case Opc::AddKI: return Opc::AddK;
    case Opc::SubKI: return Opc::SubK;
    default: return op;
  }
}

}  // namespace engine::vm
