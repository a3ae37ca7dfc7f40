#include "packages/qzdqa.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qziin.h"

namespace qz {

namespace {

using engine::native::NativeCall;
namespace fs = std::filesystem;

void idLast(qzpcx& cx, NativeCall& c) {
  c.setNumber(0, core::Number::fromInt64(static_cast<std::int64_t>(cx.idCounter) - 1));
}

void setNextId(qzpcx& cx, NativeCall& c) {
  std::int32_t v = 0;
  // Only the low 16 bits are kept.
  if (c.getInteger(0, v)) cx.idCounter = static_cast<std::uint16_t>(static_cast<std::int64_t>(v) - 1);
}

void connected(qzpcx& cx, NativeCall& c) {
  c.setBoolean(c.resultIndex(), qzpocisconnected(*cx.env, cx, 0) != 0);
}

// File failures are silent: the entries the attempt pushed go with it, and
// nothing older is touched.
void deleteFile(qzpcx& cx, NativeCall& c) {
  common::ErrorFrame own(cx.env->errors());
  std::string name;
  if (!c.getText(0, name)) return;
  std::error_code ec;
  fs::remove(name, ec);
}

void copyFile(qzpcx& cx, NativeCall& c) {
  common::ErrorFrame own(cx.env->errors());
  std::string from, to;
  if (!c.getText(0, from) || !c.getText(1, to)) return;
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

engine::native::NativeTable qzdqaicds(qzpcx& cx) {
  qzpcx* p = &cx;
  return {
      [p](NativeCall& c) { idLast(*p, c); },
      [](NativeCall&) {},
      [p](NativeCall& c) { connected(*p, c); },
      [p](NativeCall& c) { deleteFile(*p, c); },
      [p](NativeCall& c) { copyFile(*p, c); },
      [p](NativeCall& c) { setNextId(*p, c); },
  };
}

}  // namespace qz
