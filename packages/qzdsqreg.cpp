// The SQL packages' natives (EXEC_SQL, STPROC, TOOL_SQL) offered to every session's built-in packages.
#include "packages/qzdsqreg.h"

#include <memory>
#include <mutex>

#include "common/errors.h"
#include "packages/builtin/bltmessages.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdeq.h"
#include "packages/qzdsq.h"
#include "packages/qzdst.h"
#include "packages/qzdts.h"

namespace qz {

void qzdsqregister() {
  static std::once_flag once;
  std::call_once(once, [] {
    builtin::addNativeProvider([](builtin::PackageSession& packages) {
      builtin::PackageSession* p = &packages;
      qzdsqlink link;
      link.current = [p] { return p->database(); };
      link.push = [p](std::string_view message) {
        if (message.empty()) p->errors().push(builtin::kClientNoText, {});
        else p->errors().push(builtin::kClientMessage, {message});
      };
      link.pushCode = [p](common::MsgCode code, std::string_view arg) { p->errors().push(code, {arg}); };
      auto state = std::make_shared<qzdsqstate>(std::move(link), packages.handles());
      qzdsqstate* raw = state.get();
      const qzdsqof of = [raw](engine::native::NativeCall&) { return raw; };
      packages.addNatives("EXEC_SQL", qzdeqtable(of));
      packages.addNatives("STPROC", qzdsttable(of));
      packages.addNatives("TOOL_SQL", qzdtstable(of));
      // Released with the session, before its handle table: the table's
      // teardown then ends the connections still open, rolled back.
      packages.keep(std::move(state));
    });
  });
}

}  // namespace qz
