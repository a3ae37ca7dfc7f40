// DDE and OLE automation of a session.
#include "packages/sqzdd.h"

#include "foundation/qzpcx.h"

namespace qz {

void sqzddinit(qzpcx& cx) { cx.ddeStarted = true; }
void sqzddterminate(qzpcx& cx) { cx.ddeStarted = false; }
void sqzoleinit(qzpcx&) {}
void sqzoleterminate(qzpcx&) {}

}  // namespace qz
