// The run loop's own instruction forms and the plain forms images hold.
#include "run_forms.h"

#include <algorithm>

#include "engine/types.h"
#include "engine/value.h"

namespace engine::vm {

namespace {

// Registers whose byte offsets fit an operand (MoveW).
constexpr std::uint32_t kWideRegisters = 0x10000 / sizeof(Value);

// The opcode as far past `first` as `op` is past `base`. Only the distance counts, so both runs of
// opcodes must list their members in the same order.
Opc offset(Opc first, Opc op, Opc base) {
  return static_cast<Opc>(static_cast<unsigned>(first) + (static_cast<unsigned>(op) - static_cast<unsigned>(base)));
}

// An opcode without a settled form comes back unchanged, which setRunForms reads as nothing to do.
Opc settledForm(Opc op) {
  switch (op) {
    case Opc::Add: return Opc::AddI;
    case Opc::Sub: return Opc::SubI;
    case Opc::AddK: return Opc::AddKI;
    case Opc::SubK: return Opc::SubKI;
    default: return op;
  }
}

// The form that takes its whole constant from `pad`, or op itself.
Opc smallForm(Opc op) {
  switch (op) {
    case Opc::AddK: return Opc::AddN;
    case Opc::SubK: return Opc::SubN;
    case Opc::AddKI: return Opc::AddNI;
    case Opc::SubKI: return Opc::SubNI;
    default: break;
  }
  if (op >= Opc::JmpUnlessEqK && op <= Opc::JmpUnlessGeK) return offset(Opc::JmpUnlessEqN, op, Opc::JmpUnlessEqK);
  return op;
}

}  // namespace

// Each instruction is settled first and takes its small constant second, so an AddK can pass
// through AddKI to AddNI. A second run changes nothing: a MoveW is no longer a Move, so its
// offsets are not scaled twice.
void setRunForms(Proto& p) {
  for (std::size_t i = 0; i < p.code.size(); ++i) {
    Instr& I = p.code[i];
    const Opc settled = settledForm(I.op);
    if (settled != I.op && i + 1 < p.code.size()) {
      const Instr& n = p.code[i + 1];
      if (n.op == Opc::Coerce && n.a == I.a && n.b < p.types.size() &&
          static_cast<TypeKind>(p.types[n.b].kind) == TypeKind::Integer && !p.types[n.b].hasRange &&
          !std::binary_search(p.stops.begin(), p.stops.end(), static_cast<std::uint32_t>(i + 1)))
        I.op = settled;
    }
    if (I.op == Opc::Move && I.a < kWideRegisters && I.b < kWideRegisters) {
      I.op = Opc::MoveW;
      // The highest register allowed here, 2047, gives 2047 × 32 = 65504, which still fits 16
      // bits.
      I.a = static_cast<std::uint16_t>(I.a * sizeof(Value));
      I.b = static_cast<std::uint16_t>(I.b * sizeof(Value));
    } else if (I.op == Opc::ForStep && I.c == 0) {
      I.op = Opc::ForUp;
    } else if (I.op == Opc::Return && I.b == 0 && p.handlers.empty()) {
      I.op = Opc::ReturnBare;
    }
    const Opc small = smallForm(I.op);
    if (small != I.op && I.c < p.constants.size()) {
      const Value& k = p.constants[I.c];
      if (k.kind == VKind::Int && k.i >= -128 && k.i <= 127) {
        I.op = small;
        // The byte holds the two's complement, so -1 is kept as 255. I.c still names the constant,
        // which lets imageForm go back without loss.
        I.pad = static_cast<std::uint8_t>(static_cast<std::int8_t>(k.i));
        // An AddNI or SubNI stays as it is even in place, because IncN and DecN carry no settled
        // check.
        if (I.a == I.b && (small == Opc::AddN || small == Opc::SubN)) I.op = small == Opc::AddN ? Opc::IncN : Opc::DecN;
      }
    }
  }
}

// Works on a copy, so the running code keeps its forms. Settled marks are dropped, and setRunForms
// finds them again from the following Coerce.
Instr imageForm(Instr i) {
  switch (i.op) {
    case Opc::AddI: i.op = Opc::Add; break;
    case Opc::SubI: i.op = Opc::Sub; break;
    case Opc::AddKI: case Opc::AddN: case Opc::AddNI: case Opc::IncN: i.op = Opc::AddK; break;
    case Opc::SubKI: case Opc::SubN: case Opc::SubNI: case Opc::DecN: i.op = Opc::SubK; break;
    case Opc::MoveW:
      i.op = Opc::Move;
      i.a = static_cast<std::uint16_t>(i.a / sizeof(Value));
      i.b = static_cast<std::uint16_t>(i.b / sizeof(Value));
      break;
    case Opc::ForUp: i.op = Opc::ForStep; break;
    case Opc::ReturnBare: i.op = Opc::Return; break;
    default:
      if (i.op >= Opc::JmpUnlessEqN && i.op <= Opc::JmpUnlessGeN) i.op = offset(Opc::JmpUnlessEqK, i.op, Opc::JmpUnlessEqN);
      break;
  }
  i.pad = 0;
  return i;
}

}  // namespace engine::vm
