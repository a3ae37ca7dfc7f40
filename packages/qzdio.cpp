#include "packages/qzdio.h"

#include <string>

#include "common/env.h"
#include "engine/value.h"
#include "engine/vm.h"
#include "exec/qzacx.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "packages/qzddb.h"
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
    "  PRAGMA INTERFACE(C, SUSPEND, qzddbsuspend);\n"
    "  PROCEDURE INTERPRET(INPUT VARCHAR2);\n"
    "  PRAGMA INTERFACE(C, INTERPRET, qzddbinterpret);\n"
    "  FUNCTION GETC(VARNAME VARCHAR2) RETURN VARCHAR2;\n"
    "  PRAGMA INTERFACE(C, GETC, qzddbcget);\n"
    "  FUNCTION GETN(VARNAME VARCHAR2) RETURN NUMBER;\n"
    "  PRAGMA INTERFACE(C, GETN, qzddbnget);\n"
    "  FUNCTION GETD(VARNAME VARCHAR2) RETURN DATE;\n"
    "  PRAGMA INTERFACE(C, GETD, qzddbdget);\n"
    "  FUNCTION GETI(VARNAME VARCHAR2) RETURN HVS_INTEGER;\n"
    "  PRAGMA INTERFACE(C, GETI, qzddbiget);\n"
    "  PROCEDURE SETC(VARNAME VARCHAR2, NEWVALUE VARCHAR2);\n"
    "  PRAGMA INTERFACE(C, SETC, qzddbcset);\n"
    "  PROCEDURE SETN(VARNAME VARCHAR2, NEWVALUE NUMBER);\n"
    "  PRAGMA INTERFACE(C, SETN, qzddbnset);\n"
    "  PROCEDURE SETD(VARNAME VARCHAR2, NEWVALUE DATE);\n"
    "  PRAGMA INTERFACE(C, SETD, qzddbdset);\n"
    "  PROCEDURE SETI(VARNAME VARCHAR2, NEWVALUE HVS_INTEGER);\n"
    "  PRAGMA INTERFACE(C, SETI, qzddbiset);\n"
    "  PROCEDURE ATTACH;\n"
    "  PRAGMA INTERFACE(C, ATTACH, qzddbattach);\n"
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
  s->registerNatives("DEBUG", "", qzddbicds(cx));
  return 0;
}

}  // namespace qz
