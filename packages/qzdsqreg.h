// The SQL packages' natives (EXEC_SQL, STPROC, TOOL_SQL) offered to every
// session's built-in packages: each session gets its own SQL state over
// the database session the packages run on; the client's messages go to
// its error stack.
#pragma once

namespace qz {

// Once per process; later calls do nothing.
void qzdsqregister();

}  // namespace qz
