// QNT_FFI in an interpreter session: GENERATE_FOREIGN's packages become
// program units of the session, and their texts come from the session's
// resource file.
#pragma once

namespace qz {

class qzpcx;

// Gives the session's built-in packages (made already) its unit maker and
// its string table.
void qzdffattach(qzpcx& cx);

}  // namespace qz
