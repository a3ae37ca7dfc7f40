// The words of a trigger's timing and events as the session's texts give
// them (qzptr s0 to s11), looked up once per database node and kept there.
#pragma once

#include <string>

namespace common { class Env; }

namespace qz {

class qzpdb;

// Timing 1, 2, 9, 10 (before/after statement, before/after each row); 4 is
// "Instead Of"; anything else the shared "unknown" word.
std::string qzptrtname(common::Env& env, qzpdb& db, int timing);
// Events 1 to 7 (insert 1, update 2, delete 4 and their unions); anything
// else the shared "unknown" word.
std::string qzptrename(common::Env& env, qzpdb& db, int events);

}  // namespace qz
