// The session log.
#include "foundation/qzxlg.h"

namespace qz {

// Stateless log operations that succeed without output; opening only clears the handle, if given.
common::MsgCode qzxlginit(common::Env&, qzxlg** log) {
  if (log) *log = nullptr;
  return 0;
}

void qzxlgprint(common::Env&, std::string_view, std::string_view) {}

void qzxlgdestroy(common::Env&, qzxlg*) {}

}  // namespace qz
