// The session log. This system writes no log: the log is never opened and
// its operations do nothing, but the session asks for one as other builds do.
#pragma once

#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzxlg;  // never made

// Always 0, with the handle set to none.
common::MsgCode qzxlginit(common::Env& env, qzxlg** log);
void qzxlgprint(common::Env& env, std::string_view function, std::string_view text);
void qzxlgdestroy(common::Env& env, qzxlg* log);

}  // namespace qz
