// QNT_FFI in an interpreter session: the generated texts become units of
// the session's current namespace, left for the developer to compile and
// save; their strings are the session's own.
#include "packages/qzdffcx.h"

#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxsvc.h"
#include "foundation/qzpst.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdff.h"
#include "units/qzppu.h"

namespace qz {

namespace {

bool makeUnits(builtin::PackageSession& packages, qzpcx& cx, std::span<const std::string> sources) {
  common::Env& env = packages.env();
  qzpcxoneanswer once(cx);
  std::vector<qzppu*> made;
  for (const std::string& text : sources) {
    qzppuattrs a;
    a.words(pa::kSource | pa::kSourceLength);
    a.source.text = text.c_str();  // the descriptor takes a terminated text
    a.source.length = text.size();
    const int before = env.errors().count();
    if (qzppu* u = qzppucreate(env, cx, a)) {
      made.push_back(u);
      continue;
    }
    // Nothing half made: a specification without its body would hide the
    // package that worked before behind one that cannot run.
    for (qzppu* u : made) {
      common::ErrorFrame keep(env.errors());
      qzppudestroy(env, u);
    }
    // A declined question pushes nothing of its own; say what was kept.
    if (env.errors().count() == before)
      env.errors().push(kFfiNotReplaced, {once.declined() ? *once.declined() : std::string_view{}});
    return false;
  }
  return true;
}

}  // namespace

void qzdffattach(qzpcx& cx) {
  if (!cx.packages) return;
  qzpcx* pcx = &cx;
  builtin::PackageSession& packages = *cx.packages;
  packages.setUnitSink([pcx, &packages](std::span<const std::string> sources, std::string&) {
    // A failure leaves its error on the stack.
    return makeUnits(packages, *pcx, sources);
  });
  packages.setTexts([pcx](common::Env& env, common::MsgCode code, std::string& text) {
    return qzpstfind(env, *pcx, 0, code, text);
  });
}

}  // namespace qz
