// The Halvec engine of this process as the session context uses it.
#pragma once

namespace qz {

class qzpcxengine;

// The engine seam on platform/engine (one per process).
qzpcxengine& qzpcxhvsengine();
// Installs it unless an engine is installed already.
void qzpcxhvsinstall();

}  // namespace qz
