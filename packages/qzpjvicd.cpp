// The frame every Java native runs in: Java is started (or the controller connected) on first use.
#include "packages/qzpjvicd.h"

#include "packages/sqzjm.h"
#include "packages/sqzjv.h"

namespace qz {

void qzpjvstart(qzpjv& jv) {
  if (jv.link) return;
  std::string error;
  if (jv.pipeName) {
    jv.link = sqzjmconnect(jv, *jv.pipeName, error);
    if (!jv.link) qzpjvthrowtext(12, "Java controller " + *jv.pipeName + ": " + error);
  } else {
    jv.link = sqzjvCreateJavaVM(jv, error);
    if (!jv.link) qzpjvthrowtext(11, "the Java VM is not available: " + error);
  }
}

void qzpjvraise(qzpjv& jv, engine::native::NativeCall& call, const qzpjvfail& f) {
  // LAST_ERROR and SQLERRM both say what went wrong in this call: the thrown
  // exception's text, or the bridge's reason.
  jv.setError(f.message);
  call.raise(f.code == 1 ? kExceptionThrown : kJavaError, f.message);
}

}  // namespace qz
