// What the natives of several built-in packages share.
#pragma once

#include <string_view>

namespace qz {

class qzpcx;

// TOOL_ERR.TOOL_ERROR: raised by a package for a failure it names no
// exception of its own for.
inline constexpr int kQzdpkToolError = 302000;

// Shows a text in the session's interpreter output (through the session's
// message hook when there is no interpreter); the text carries its own line
// end.
void qzdpkmessage(qzpcx& cx, std::string_view text);

// Offers every session's built-in packages the natives that need nothing of
// an interpreter session: the SQL packages (qzdsqreg.h), TOOL_RES over the
// session's handle table, QNT_NLS, QNT_FFI (qzdff.h), OLE2 (qzdole.h), DDE
// (qzddd.h); and installs the built-in packages for the stored code the
// database runs (builtin::installDatabasePackages). Every program that runs
// stored code calls it (hvsql, hvrun, and each interpreter session of the
// prompt and the IDE) before its first logon. Once per process; later calls
// do nothing.
void qzdpkregister();

}  // namespace qz
