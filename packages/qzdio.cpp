#include "packages/qzdio.h"

#include <string>

#include "common/env.h"
#include "engine/value.h"
#include "engine/vm.h"
#include "exec/qzacx.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace qz {

namespace {

constexpr const char* kTextIo =
    "PACKAGE TEXT_IO IS\n"
    "  PROCEDURE PUT(ITEM VARCHAR2);\n"
    "  PROCEDURE PUT_LINE(ITEM VARCHAR2);\n"
    "  PROCEDURE NEW_LINE(N HVS_INTEGER := 1);\n"
    "END TEXT_IO;\n";

constexpr const char* kDebug =
    "PACKAGE DEBUG IS\n"
    "  BREAK EXCEPTION;\n"
    "  PRAGMA EXCEPTION_INIT(BREAK, -300000);\n"
    "  PROCEDURE SUSPEND;\n"
    "  PROCEDURE INTERPRET(INPUT VARCHAR2);\n"
    "END DEBUG;\n";

// A built-in specification compiled into the session, and its engine.
engine::vm::Session* builtin(common::Env& env, qzpcx& cx, const char* text) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!in || !in->currentSession()) {
    env.errors().push(kQzpcxNoEngine);
    return nullptr;
  }
  const std::string source(text);
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength);
  a.source.text = source.c_str();
  a.source.length = source.size();
  qzppu* unit = qzppucreate(env, cx, a);
  if (!unit) return nullptr;
  if (qzppucompile(env, *unit) != kQzppuCompileOk) {
    qzppudestroy(env, unit);
    if (!env.errors().last()) env.errors().push(kQzpcxNoEngine);
    return nullptr;
  }
  unit->setFlag(kQzppuBuiltin, true);
  return in->currentSession();
}

void show(qzpcx& cx, std::string_view text) {
  if (qziin* in = qziinof(cx)) qziinmessage(*cx.env, *in, text);
  else qzpcxmessage(*cx.env, cx, text);
}

}  // namespace

common::MsgCode qzdioregister(common::Env& env, qzpcx& cx) {
  engine::vm::Session* s = builtin(env, cx, kTextIo);
  if (!s) return env.errors().last();
  qzpcx* pcx = &cx;
  s->addNative("TEXT_IO", "PUT", [pcx](std::span<engine::vm::Value> a, engine::vm::Value&) {
    show(*pcx, engine::vm::toText(a[0]));
    return 0;
  });
  s->addNative("TEXT_IO", "PUT_LINE", [pcx](std::span<engine::vm::Value> a, engine::vm::Value&) {
    show(*pcx, engine::vm::toText(a[0]) + "\n");
    return 0;
  });
  s->addNative("TEXT_IO", "NEW_LINE", [pcx](std::span<engine::vm::Value> a, engine::vm::Value&) {
    const std::string n = a.empty() ? "1" : engine::vm::toText(a[0]);
    const long count = n.empty() ? 1 : std::strtol(n.c_str(), nullptr, 10);
    if (count > 0) show(*pcx, std::string(static_cast<std::size_t>(count), '\n'));
    return 0;
  });
  return 0;
}

common::MsgCode qzddbregister(common::Env& env, qzpcx& cx) {
  engine::vm::Session* s = builtin(env, cx, kDebug);
  if (!s) return env.errors().last();
  qzpcx* pcx = &cx;
  s->addNative("DEBUG", "SUSPEND", [pcx](std::span<engine::vm::Value>, engine::vm::Value&) {
    if (pcx->debugActions) qzacxsuspend(*pcx->env, *pcx->debugActions, 0);
    return 0;
  });
  s->addNative("DEBUG", "INTERPRET", [pcx](std::span<engine::vm::Value> a, engine::vm::Value&) {
    qziin* in = qziinof(*pcx);
    if (!in) return 0;
    common::Env& env = *pcx->env;
    // The line's errors are shown here; the calling code goes on.
    common::ErrorFrame frame(env.errors());
    std::string line = engine::vm::toText(a[0]);
    line += '\n';
    if (qziininterpret(env, *in, line, true) == kQziinFailed) qzpcxperrors(env, *pcx, true);
    return 0;
  });
  return 0;
}

}  // namespace qz
