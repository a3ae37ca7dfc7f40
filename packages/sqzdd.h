// DDE and OLE automation of a session. This system offers neither yet (they
// come with the operating-system layer); the session still marks where they
// start and end, so that the order of creation and teardown holds.
#pragma once

namespace qz {

class qzpcx;

void sqzddinit(qzpcx& cx);
void sqzddterminate(qzpcx& cx);
void sqzoleinit(qzpcx& cx);
void sqzoleterminate(qzpcx& cx);

}  // namespace qz
