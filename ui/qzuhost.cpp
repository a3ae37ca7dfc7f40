// The windowed host's language session.
#include "ui/qzuhost.h"

#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "packages/qzdio.h"
#include "packages/qzpbu.h"
#include "packages/qzpbujava.h"

namespace ui {
namespace {

std::string newestError(common::Env& env) {
  const common::ErrorEntry* e = env.errors().entry(-1);
  return e ? common::errorText(*e) : std::string("unknown error");
}

}  // namespace

std::unique_ptr<HostSession> startHostSession(std::string_view connect, std::string& error) {
  auto host = std::make_unique<HostSession>();
  host->cx.reset(qz::qzpbuhalveccxinit(host->env, nullptr, nullptr));
  if (!host->cx) {
    error = newestError(host->env);
    return nullptr;
  }
  common::Env& env = qz::qzpcxsyscontext(*host->cx);
  // The Java packages too: Java itself starts only when one is called.
  if (qz::qzpoclogon(env, *host->cx, connect, 0, 0) || qz::qzdioregister(env, *host->cx) ||
      qz::qzpbujavaregister(env, *host->cx)) {
    error = newestError(env);
    return nullptr;
  }
  return host;
}

}  // namespace ui
