// Fuzz target: any bytes as the text of a version-1 unit (mark 1) through
// the conversion compile, applying every item and the recompile. Beyond not
// crashing, every item must still name a place in the unit's text (a line
// that exists, a column inside it) or lie outside it (line 0, column 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/qzpcv.h"
#include "convert/qzpcvapply.h"
#include "convert/qzpcvscan.h"
#include "convert/fuzz/standard_session.h"
#include "units/qzppu.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: the session's teardown would run after the thread's
  // own storage is gone at exit.
  static cvfx::StandardSession& s = *new cvfx::StandardSession;
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  qz::qzppu* u = s.unit(text);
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
