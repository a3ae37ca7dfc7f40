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
  if (f.code == 1) {
    call.raise(kExceptionThrown);
    return;
  }
  jv.setError(f.message);
  call.raise(kJavaError);
}

}  // namespace qz
