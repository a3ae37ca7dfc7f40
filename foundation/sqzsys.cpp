// Hooks that other platforms fill and that do nothing on this one: data queues offered to the host (sqzqu).
#include "foundation/sqzsys.h"

namespace qz {

int sqzqustart_data(std::intptr_t, std::intptr_t& out) { return static_cast<int>(out = 0); }
int sqzqustop_data(std::intptr_t, std::intptr_t& out) { return static_cast<int>(out = 0); }
int sqzquis_data(std::intptr_t, std::intptr_t& out) { return static_cast<int>(out = 0); }

int sqzscinit() { return 1; }
common::MsgCode sqzscprocess(common::Env&, int, int, const sqzscconvert&, int) { return 0; }
int sqzscclose() { return 0; }
int sqzvwup() { return 0; }
void sqztruncate() {}

}  // namespace qz
