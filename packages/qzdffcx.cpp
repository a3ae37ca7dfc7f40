// QNT_FFI in an interpreter session: the generated texts become units of
// the session's current namespace, left for the developer to compile and
// save; their strings are the session's own.
#include "packages/qzdffcx.h"

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "packages/builtin/bltsession.h"
#include "units/qzppu.h"

namespace qz {

void qzdffattach(qzpcx& cx) {
  if (!cx.packages) return;
  qzpcx* pcx = &cx;
  builtin::PackageSession& packages = *cx.packages;
  packages.setUnitSink([pcx, &packages](std::string_view source, std::string&) {
    const std::string text(source);  // the descriptor takes a terminated text
    qzppuattrs a;
    a.words(pa::kSource | pa::kSourceLength);
    a.source.text = text.c_str();
    a.source.length = text.size();
    // A failure leaves qzppucreate's error on the stack.
    return qzppucreate(packages.env(), *pcx, a) != nullptr;
  });
  packages.setTexts([pcx](common::Env& env, common::MsgCode code, std::string& text) {
    return qzpstfind(env, *pcx, 0, code, text);
  });
}

}  // namespace qz
