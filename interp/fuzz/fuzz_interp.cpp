// libFuzzer target: any bytes as interpreter input lines, through the parse
// only (command lookup, keyword parsers, completeness test, name scanner);
// nothing is executed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxhvs.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "packages/qzpbu.h"

namespace {

struct Session {
  common::Env env;
  qz::qzpcx* cx = nullptr;
  qz::qziin* in = nullptr;
  Session() {
    qz::qzpcxhvsinstall();
    cx = qz::qzpbuhalveccxinit(env, nullptr, nullptr);
    if (!cx) return;
    // Nothing reaches the terminal.
    cx->messageHook = [](common::Env&, qz::qzpcx&, std::string_view) -> common::MsgCode { return 0; };
    in = qz::qziinof(*cx);
    if (in) qz::qzictabbrev(env, *cx, *in->table);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Session s;
  if (!s.in) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The scanners on the whole input.
  bool complete = false, empty = false;
  qz::qzipriscomplete(bytes, complete, empty);
  qz::qziprscan scan{bytes};
  for (char sep : {'/', '.', '\0'}) {
    scan.pos = 0;
    std::optional<qz::qzisn> name;
    if (qz::qziprsname(s.env, scan, name, sep, sep == '.') == 0 && name)
      for (int form : {0, 0x10, 0x50, 0x80, 0x90}) (void)qz::qzisngname(s.env, form, *name);
  }
  // Line by line through the parse, statements continued as the host does.
  int rc = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    std::unique_ptr<qz::qzipt> pt;
    rc = qz::qziinparse(s.env, *s.in, bytes.substr(start, end - start), rc != qz::kQziinMore, pt);
    start = end;
  }
  s.env.errors().clear();
  s.in->input.clear();
  return 0;
}
