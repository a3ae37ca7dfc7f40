#include "qz.h"

#include <string>

#include "common/env.h"
#include "foundation/qzvge.h"

extern "C" const char* qzvbanner(void) {
  static thread_local std::string banner;
  common::Env env;
  banner = qz::qzvget(env).banner;
  return banner.c_str();
}
