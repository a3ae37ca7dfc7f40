// TOOL_ERR and TOOL_ENV: the environment's error stack and settings.
#include <cstdlib>
#include <string>

#include "common/errors.h"
#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltnatives.h"
#include "packages/builtin/bltsession.h"
#include "packages/builtin/bltcodes.h"

namespace builtin {

namespace {

using engine::native::NativeCall;

// The entry CODE and MESSAGE select: -1 the newest, else 0 .. n-1.
const common::ErrorEntry* selected(NativeCall& call) {
  Args a(call);
  std::int32_t i = -1;
  // No value in slot 0 selects nothing; the -1 above is an initialiser, not a default for a
  // missing argument.
  if (!a.integer(0, i)) return nullptr;
  common::ErrorStack& errors = PackageSession::of(call).errors();
  // With three entries, -1 to 2 pass and 3 is turned away. On an empty stack -1 still gets
  // through, so the result then rests on entry().
  if (i < -1 || i >= errors.count()) return nullptr;
  return errors.entry(i);
}

// With no entry selected the answer is code 0, whereas message answers NULL for the same
// selection.
void code(NativeCall& call) {
  const common::ErrorEntry* e = selected(call);
  Args(call).setNumber(1, codeNumber(e ? e->code : 0));
}

constexpr std::size_t kMessageRoom = 255;

void message(NativeCall& call) {
  const common::ErrorEntry* e = selected(call);
  Args a(call);
  if (!e) {
    a.setNull(1);
    return;
  }
  std::string text = PackageSession::of(call).format(*e);
  if (text.size() > kMessageRoom) text.resize(kMessageRoom);
  a.setText(1, text);
}

void encode(NativeCall& call) {
  Args a(call);
  std::string prefix;
  std::int32_t offset = 0;
  a.text(0, prefix);
  const bool haveOffset = a.integer(1, offset);
  // A missing offset takes the same route as a pair encodeCode gives 0 for: both end as NULL.
  const common::MsgCode c = haveOffset ? encodeCode(prefix, offset) : 0;
  if (c == 0) {
    a.setNull(2);
  } else {
    a.setNumber(2, codeNumber(c));
  }
}

void pop(NativeCall& call) { PackageSession::of(call).errors().pop(); }
void clear(NativeCall& call) { PackageSession::of(call).errors().clear(); }
void nerrors(NativeCall& call) { Args(call).setInteger(0, PackageSession::of(call).errors().count()); }

// DO_PUSH(facility, number, argument count, four texts).
void pushErr(NativeCall& call) {
  Args a(call);
  std::string facility;
  std::int32_t number = 0, count = 0;
  a.text(0, facility);
  a.integer(1, number);
  a.integer(2, count);
  const common::MsgCode c = encodeCode(facility, number);
  // A pair that gives no code pushes nothing, and the caller gets no error for it.
  if (c == 0) return;
  std::vector<std::string> texts;
  // The loop bounds the count: 6 reads slots 3 to 6, 2 reads slots 3 and 4, zero or less reads
  // none.
  for (std::int32_t k = 0; k < count && k < 4; ++k) {
    std::string t;
    a.text(3 + static_cast<std::size_t>(k), t);
    // Pushed whatever text() returned, so later texts keep their positions.
    texts.push_back(std::move(t));
  }
  PackageSession::of(call).errors().pushv(c, std::span<const std::string>(texts));
}

constexpr std::size_t kValueRoom = 1023;

// GETVAR(VARNAME, VARVALUE IN OUT): unchanged when the setting is not there.
void getVar(NativeCall& call) {
  Args a(call);
  std::string name;
  if (!a.text(0, name)) return;
  const char* value = std::getenv(name.c_str());
  if (!value) return;
  // A copy, because the text getenv returns belongs to the environment and must not be cut in
  // place.
  std::string v(value);
  if (v.size() > kValueRoom) v.resize(kValueRoom);
  a.setText(1, v);
}

}  // namespace

engine::native::NativeTable toolErrNatives() { return {code, message, encode, pop, clear, nerrors, pushErr}; }

engine::native::NativeTable toolEnvNatives() { return {getVar}; }

}  // namespace builtin
