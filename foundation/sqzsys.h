// Hooks that other platforms fill and that do nothing on this one: data
// queues offered to the host (sqzqu), the menu's text-library step (sqzsc),
// and the window refresh's view update and truncation (sqzvw, sqztr).
#pragma once

#include <cstdint>
#include <functional>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// Each writes 0 to its out word and returns 0.
int sqzqustart_data(std::intptr_t word, std::intptr_t& out);
int sqzqustop_data(std::intptr_t word, std::intptr_t& out);
int sqzquis_data(std::intptr_t word, std::intptr_t& out);

// Converts a text-form library for the menu command that asks for it.
using sqzscconvert = std::function<common::MsgCode(common::Env&)>;

int sqzscinit();                  // 1
// Does nothing and reports success (0); the callback is not called.
common::MsgCode sqzscprocess(common::Env& env, int event, int flag, const sqzscconvert& convert,
                             int event2);
int sqzscclose();                 // 0
int sqzvwup();                    // 0
void sqztruncate();

}  // namespace qz
