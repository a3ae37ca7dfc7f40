// libFuzzer target: any bytes as a library text loaded into a library made
// in memory (ATTACH lines checked and run, unit texts made into units),
// which is then closed without saving.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxhvs.h"
#include "interp/qzccr.h"
#include "interp/qziin.h"
#include "packages/qzpbu.h"
#include "units/qzpol.h"

namespace {

struct Session {
  common::Env env;
  qz::qzpcx* cx = nullptr;
  qz::qziin* in = nullptr;
  Session() {
    qz::qzpcxhvsinstall();
    cx = qz::qzpbuhalveccxinit(env, nullptr, nullptr);
    if (!cx) return;
    cx->messageHook = [](common::Env&, qz::qzpcx&, std::string_view) -> common::MsgCode { return 0; };
    // Every question is answered no: nothing is replaced.
    cx->confirmHook = [](common::Env&, qz::qzpcx&, common::MsgCode, std::span<const std::string_view>,
                         int& answer) -> common::MsgCode {
      answer = 0;
      return 0;
    };
    in = qz::qziinof(*cx);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Session s;
  if (!s.in) return 0;
  qz::qzpolattrs a;
  a.mask = qz::kQzpolNew;
  a.newLibrary = 1;
  qz::qzpol* library = qz::qzpolcreate(s.env, *s.cx, a);
  if (!library) {
    s.env.errors().clear();
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qz::qzccrloadtext(s.env, *s.in, *library, text);
  s.env.errors().clear();
  qz::qzpoldestroy(s.env, library, 1);
  s.env.errors().clear();
  return 0;
}
