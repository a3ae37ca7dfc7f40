#include "qz.h"

#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzper.h"
#include "foundation/qzvge.h"
#include "packages/qzpbu.h"

// The environment handle holds the library's environment; a session handle
// is the session context itself.
struct qzenv {
  common::Env env;
  std::string lastError;
};

namespace {

qz::qzpcx* unwrap(qzsession* s) { return reinterpret_cast<qz::qzpcx*>(s); }
qzsession* wrap(qz::qzpcx* cx) { return reinterpret_cast<qzsession*>(cx); }

}  // namespace

extern "C" qzenv* qzenvcreate(void) { return new qzenv; }

extern "C" void qzenvdestroy(qzenv* env) { delete env; }

extern "C" const char* qzenverror(qzenv* env) {
  env->lastError.clear();
  if (const common::ErrorEntry* e = env->env.errors().entry(-1)) env->lastError = common::errorText(*e);
  return env->lastError.c_str();
}

extern "C" qzsession* qzpbuhalveccxinit(qzenv* env, qzsession* parent, const char* name) {
  return wrap(qz::qzpbuhalveccxinit(env->env, parent ? unwrap(parent) : nullptr, name));
}

extern "C" unsigned qzsessiondestroy(qzsession* session) {
  return session ? qz::qzpcxdestroy(unwrap(session)) : 0;
}

extern "C" const char* qzvbanner(void) {
  static thread_local std::string banner;
  common::Env env;
  banner = qz::qzvget(env).banner;
  return banner.c_str();
}

extern "C" const char* qzsessionbanner(qzsession* session) {
  static thread_local std::string banner;
  banner = qz::qzvget(qz::qzpcxsyscontext(*unwrap(session))).banner;
  return banner.c_str();
}
