// Fuzz target: any bytes as the text of a version-1 unit (mark 1) through
// the conversion compile, applying every item and the recompile. Beyond not
// crashing, every item must still name a place in the unit's text (a line
// that exists, a column inside it) or lie outside it (line 0, column 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvapply.h"
#include "convert/qzpcvscan.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "packages/qzpbu.h"
#include "units/qzppu.h"

namespace {

struct Session {
  common::Env env;
  qz::qzpcxhandle cx;
  Session() {
    static const qz::qzpbuattr standard{0, "STANDARD", 0, "SYS", qz::kQzpbuSpec, nullptr, nullptr};
    qz::qzpcxattrs a;
    a.mask[0] = qz::w1::kBuiltins;
    a.builtins = &standard;
    a.builtinCount = 1;
    cx.reset(qz::qzpcccreate(env, a));
    if (!cx) std::abort();
    cx->canCompile = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: the session's teardown would run after the thread's
  // own storage is gone at exit.
  static Session& s = *new Session;
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  qz::qzppuattrs a;
  a.words(qz::pa::kSource | qz::pa::kSourceLength);
  a.source.text = text.c_str();
  a.source.length = text.size();
  qz::qzppu* u = qz::qzppucreate(s.env, *s.cx, a);
  if (!u) {
    s.env.errors().clear();
    return 0;
  }
  if (qz::qzpcvmarkv1v2(s.env, *u, 1) == 0) {
    qz::qzpcvpuconvert(s.env, *u, {});
    const std::string now = u->source.value_or("");
    if (const qz::qzpcvlist* items = qz::qzpcvgcvlist(s.env, *u)) {
      for (const auto& item : *items) {
        const bool outside = item->line == 0 && item->column == 0;
        if (!outside && !qz::qzpcvoffset(now, item->line, item->column)) {
          std::fprintf(stderr, "item of kind 0x%x at %u:%u lies outside its line\n", item->kind, item->line,
                       item->column);
          std::abort();
        }
      }
    }
  }
  qz::qzppudestroy(s.env, u);
  s.env.errors().clear();
  return 0;
}
