// Host variables in the run loop: :NAME read and written through the
// session's host values.
#include "engine/host_values.h"
#include "engine/vm.h"

namespace engine::vm {

bool Session::hostStep(const Instr& I, Value* R, const Proto& p, Exception& exc) {
  const std::string& name = p.constants[I.b].str();
  int err = 6501;  // code that uses host variables run without any
  if (hosts_) err = I.op == Opc::HostGet ? hosts_->get(name, R[I.a]) : hosts_->set(name, R[I.a]);
  if (err == 0) return false;
  exc.number = err;
  exc.symbol = nullptr;
  exc.message = errorMessage(err);
  return true;
}

}  // namespace engine::vm
