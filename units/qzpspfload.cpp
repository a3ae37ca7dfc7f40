// Loading a source file as program units: the file is found along the
// session's search path (".hvs" tried first) and read whole, however long
// its lines, then evaluated as typed text.
#include <array>
#include <string>

#include "common/env.h"
#include "common/file.h"
#include "foundation/qzpcx.h"
#include "units/qzppa.h"
#include "units/qzpspeval.h"

namespace qz {

common::MsgCode qzpspfload(common::Env& env, qzpcx& cx, std::string_view fileName, qzppu*& unit,
                           int& suspended) {
  unit = nullptr;
  suspended = 0;
  const int before = env.errors().count();
  auto newest = [&]() -> common::MsgCode {
    return env.errors().count() > before ? env.errors().last() : 0;
  };
  static constexpr std::array<std::string_view, 2> kExtensions{"hvs", ""};
  std::string found;
  if (qzppanresolve(env, cx, fileName, found, kExtensions)) return newest();
  std::unique_ptr<common::File> file;
  {
    common::ErrorFrame reason(env.errors());
    file = common::File::open(env, found, common::File::Mode::Read);
  }
  if (!file) {
    env.errors().push(kQzpspNoFile, {found});
    return kQzpspNoFile;
  }
  std::string text, line;
  bool first = true;
  for (;;) {
    const common::File::LineStatus st = file->readLine(env, line);
    if (st == common::File::LineStatus::Error) return newest();
    if (st == common::File::LineStatus::End) break;
    if (!first) text += '\n';
    text += line;
    first = false;
  }
  if (file->close(env)) return newest();
  qzpspeval(env, cx, text, unit, suspended);
  return newest();
}

}  // namespace qz
