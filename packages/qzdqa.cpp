// QZQA: test support, registered in sessions made for tests only: the session's id counter.
#include "packages/qzdqa.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qziin.h"
#include "packages/builtin/bltsession.h"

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

// The ids GET_CONTEXT handed out, by key, so that a key answers the same id
// while its record lives.
using ContextIds = std::array<builtin::HandleId, 3>;

void getContext(qzpcx& cx, ContextIds& ids, NativeCall& c) {
  constexpr std::array<std::string_view, 3> kKeys = {"qziinh", "qzpcxh", "korbx"};
  std::string key;
  c.getText(0, key);
  std::size_t k = 0;
  while (k < kKeys.size() && kKeys[k] != key) ++k;
  void* record = nullptr;
  if (k == 0) record = qziinof(cx);
  if (k == 1) record = &cx;
  if (k == 2) record = cx.env;
  if (!record) {
    c.setNull(1);
    return;
  }
  // The records are the session's own: the table holds them without owning.
  builtin::HandleTable& handles = builtin::PackageSession::of(c).handles();
  if (handles.find(ids[k], builtin::HandleKind::TestHandle) != record)
    ids[k] = handles.add(builtin::HandleKind::TestHandle, std::shared_ptr<void>(std::shared_ptr<void>(), record));
  c.setNumber(1, core::Number::fromInt64(ids[k]));
}

}  // namespace

engine::native::NativeTable qzdqaicds(qzpcx& cx) {
  qzpcx* p = &cx;
  auto ids = std::make_shared<ContextIds>();
  return {
      [p](NativeCall& c) { idLast(*p, c); },
      [](NativeCall&) {},
      [p](NativeCall& c) { connected(*p, c); },
      [p](NativeCall& c) { deleteFile(*p, c); },
      [p](NativeCall& c) { copyFile(*p, c); },
      [p](NativeCall& c) { setNextId(*p, c); },
      [p, ids](NativeCall& c) { getContext(*p, *ids, c); },
  };
}

}  // namespace qz
