// The session's engine seam on platform/engine: each session family shares
// one engine instance; package STANDARD comes from the engine's own
// standard unit.
#include "foundation/qzpcxhvs.h"

#include <cstring>
#include <memory>

#include "common/env.h"
#include "engine/compile.h"
#include "engine/version.h"
#include "foundation/qzfca.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzfcadbgengine.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpks.h"
#include "packages/qzpbu.h"

namespace qz {

namespace {

// Ties a session context to an engine instance behind the qzpcxengine interface. start takes over
// the previous context's instance or makes a new one, and the later calls reach it through
// qzhvsof. The instance's bound pointer names the context that uses it now: start sets it, and
// stop hands it back to the previous context. setUserName also depends on the engine's current
// session, which it moves and then puts back.
class HvsEngine final : public qzpcxengine {
 public:
  std::string version() override { return engine::versionText(); }

  common::MsgCode start(common::Env&, qzpcx& cx) override {
    if (cx.previous && cx.previous->instance) {
      cx.instance = cx.previous->instance;
    } else {
      cx.instance = std::make_shared<qzhvsinstance>();
      // Only a new instance gets a debugger; debugger is a plain pointer into engineDebugger, so
      // the two must be replaced together.
      cx.instance->engineDebugger = qzfcaenginedebugger(*cx.instance);
      cx.instance->debugger = cx.instance->engineDebugger.get();
    }
    cx.kernel = cx.instance.get();
    cx.callState = qzpkcstate{.user = cx.instance->userWord()};
    cx.instance->bound = &cx;
    return 0;
  }

  void stop(common::Env& env, qzpcx& cx) override {
    // An instance bound to this session goes back to the one it was shared with.
    if (cx.instance && cx.instance->bound == &cx) {
      cx.instance->bound = cx.previous;
      if (cx.previous) qzpcxiupdatevecs(env, *cx.previous, nullptr);
    }
    // kernel is a plain pointer into the instance, so it is cleared before the reference is
    // dropped.
    cx.kernel = nullptr;
    cx.instance.reset();
  }

  common::MsgCode updateTables(common::Env& env, qzpcx& cx) override {
    qzhvsinstance* in = qzhvsof(cx);
    if (!in) return kQzpcxNoEngine;
    std::size_t rows = cx.builtinRows ? cx.builtinRows->size() : 0;
    for (std::size_t i = 0; i < rows; ++i) {
      qzpburow& row = (*cx.builtinRows)[i];
      if (row.name != "STANDARD" || row.kind != kQzpbuSpec) continue;
      auto standard = engine::standardUnit();
      // STANDARD is the engine's own: an image from elsewhere is refused.
      if (row.image && row.image != standard.get()) return kQzpcxNoStandard;
      // The row keeps a plain pointer and the instance takes the owning one, so get() must come
      // before the move.
      row.image = standard.get();
      in->standard = std::move(standard);
    }
    in->builtins = rows;
    return 0;
  }

  common::MsgCode setUserName(common::Env& env, qzpcx& cx, std::string_view name) override {
    qzhvsinstance* in = qzhvsof(cx);
    if (!in || !cx.kernelSessions) return 0;
    qzpks* current = qzpksfind(env, cx, in->currentSession());
    common::MsgCode rc = 0;
    // setUser acts on the engine's current session, hence the switch before each call. The first
    // failure ends the loop, and its code is returned even though the old session is then
    // restored.
    for (std::size_t i = 0; i < cx.kernelSessions->count() && rc == 0; ++i) {
      rc = qzpksswitch(env, cx, cx.kernelSessions->at(i));
      if (rc == 0 && !in->setUser(name)) rc = kQzpcxUserRefused;
    }
    if (current) qzpksswitch(env, cx, current);
    return rc;
  }

  void bindHost(common::Env& env, qzpcx& cx, qzpochost* host, int which) override {
    qzhvsinstance* in = qzhvsof(cx);
    qzfca21puiswitchhst(env, cx, in ? in->host : nullptr, host, which);
  }
};

}  // namespace

qzpcxengine& qzpcxhvsengine() {
  static HvsEngine engine;
  return engine;
}

void qzpcxhvsinstall() {
  if (!qzpcxinstalledengine()) qzpcxsetengine(&qzpcxhvsengine());
}

}  // namespace qz
