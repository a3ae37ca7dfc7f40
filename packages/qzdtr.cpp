// TOOL_RES: texts read out of resource files (prefs/resource.h).
#include "packages/qzdtr.h"

#include <string>

#include "core/number.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdpk.h"
#include "prefs/resource.h"

namespace qz {

namespace {

using engine::native::NativeCall;

// Raises the package's exception with its text left on TOOL_ERR; the
// exception's own message (SQLERRM, the report of an unhandled one) is the
// same text.
void fail(NativeCall& c, int exception, common::MsgCode code, std::initializer_list<std::string_view> args) {
  builtin::PackageSession& session = builtin::PackageSession::of(c);
  session.errors().push(code, args);
  std::string text;
  if (const common::ErrorEntry* e = session.errors().entry(-1)) text = session.format(*e);
  // "QZDTR-n: text" -> "text".
  if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
  c.raiseWithText(exception, text);
}

// A handle argument: false for NULL (and 0), else its id. RFREAD is given
// the whole RFHANDLE record, the others its HANDLE field.
bool handleOf(NativeCall& c, std::size_t i, std::int64_t& id, bool record = false) {
  core::Number n;
  if (!(record ? c.getFieldNumber(i, 0, n) : c.getNumber(i, n))) return false;
  auto v = n.toInt64();
  id = v.ok() ? v.value() : -1;
  return id != 0;
}

void rfOpen(qzdtrfiles& files, NativeCall& c) {
  std::string spec;
  c.getText(0, spec);
  if (spec.empty()) return fail(c, kQzdtrFileNotFound, kQzdtrNoFileName, {});
  std::shared_ptr<prefs::ResourceFile> file = qzdtropenfile(spec);
  if (!file) return fail(c, kQzdtrFileNotFound, kQzdtrCannotOpen, {spec});
  const std::int64_t id = files.add(std::move(file));
  if (!id || c.setNumber(c.resultIndex(), core::Number::fromInt64(id))) {
    files.close(id);
    fail(c, kQzdpkToolError, kQzdtrNotWritten, {});
  }
}

void rfClose(qzdtrfiles& files, NativeCall& c) {
  std::int64_t id = 0;
  if (!handleOf(c, 0, id)) return fail(c, kQzdtrBadFileHandle, kQzdtrNoHandle, {});
  if (!files.close(id)) return fail(c, kQzdtrBadFileHandle, kQzdtrNoOpenFile, {std::to_string(id)});
  if (c.setNull(0)) fail(c, kQzdpkToolError, kQzdtrNotWritten, {});
}

void rfRead(qzdtrfiles& files, NativeCall& c) {
  std::int64_t id = 0;
  const prefs::ResourceFile* file = nullptr;
  if (handleOf(c, 0, id, true) && !(file = files.find(id)))
    return fail(c, kQzdtrBadFileHandle, kQzdtrNoOpenFile, {std::to_string(id)});
  std::string resid, restype, text;
  c.getText(1, resid);
  c.getText(2, restype);
  if (c.raised()) return;
  if (resid.empty() || restype.empty()) return fail(c, kQzdpkToolError, kQzdtrNoName, {});
  if (const int rc = qzdtrread(file, resid, restype, text))
    return fail(c, rc, rc == kQzdtrNoResource ? kQzdtrNotInFile : kQzdtrNoText, {resid, restype});
  // A text longer than the caller's variable is this package's overflow,
  // not the assignment's VALUE_ERROR.
  if (!c.resultFits(text))
    return fail(c, kQzdtrBufferOverflow, kQzdtrTooLong,
                {resid, std::to_string(text.size()), std::to_string(c.target()->length)});
  if (c.setText(c.resultIndex(), text)) c.raise(kQzdtrBufferOverflow);
}

}  // namespace

engine::native::NativeTable qzdtricds(qzdtrfilesof of) {
  auto row = [of](void (*fn)(qzdtrfiles&, NativeCall&)) {
    return [of, fn](NativeCall& c) {
      if (qzdtrfiles* files = of(c)) fn(*files, c);
      else c.raise(kQzdpkToolError);
    };
  };
  return {row(rfOpen), row(rfClose), row(rfRead)};
}

}  // namespace qz
