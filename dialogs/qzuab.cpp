// The About box's version lines.
#include "dialogs/qzuab.h"

#include <QtGlobal>

#include <array>
#include <cstdio>

#include "common/env.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzvge.h"
#include "foundation/qzxst.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"

namespace dialogs {
namespace {

// Text n of the box (class s) with five numbers; the numbers alone when the
// resource file lacks it.
std::string numbered(ui::UiContext& ui, int n, const std::array<std::int32_t, 5>& v) {
  common::Env& env = ui.env();
  common::ErrorFrame quiet(env.errors());
  std::string format, out;
  if (qz::qzpstfind(env, ui.cx(), 0, common::msgcode("qzuab", static_cast<unsigned>(n)), format, 127) ||
      qz::qzxstprintf(env, out, 256, format, {}, v)) {
    char b[64];
    std::snprintf(b, sizeof b, "%d.%d.%d.%d.%d\n", v[0], v[1], v[2], v[3], v[4]);
    return b;
  }
  return out;
}

std::array<std::int32_t, 5> parts(const qz::qzvgeVersion& v) { return {v.major, v.minor, v.release, v.patch, v.port}; }

}  // namespace

const ModuleInfo AboutBox::kInfo{"qzuab", 9, AboutBox::kClose, -1, -1, true, false};

AboutBox* AboutBox::open(ui::UiContext& ui, const Descriptor& d) { return openModule<AboutBox>(ui, d); }

std::string AboutBox::versionText(ui::UiContext& ui) {
  common::Env& env = ui.env();
  qz::qzpcx& cx = ui.cx();
  const qz::qzvgeVersion lib = qz::qzvget(env);
  std::string t = lib.banner + "\n";
  if (cx.engine) t += cx.engine->version() + "\n";
  if (qz::qzpocisconnected(env, cx, 0)) {
    // Continuation lines of a many-line banner are indented by three blanks.
    for (char c : db::serverBanner()) {
      t += c;
      if (c == '\n') t += "   ";
    }
    t += "\n";
  }
  const int qt[3] = {QT_VERSION_MAJOR, QT_VERSION_MINOR, QT_VERSION_PATCH};
  t += numbered(ui, 1, {qt[0], qt[1], qt[2], 0, 0});
  if (std::string e = toolkit::editor::versionText(); !e.empty()) t += e + "\n";
  // The other layers are this library's own and carry its version.
  for (int n : {2, 5, 3, 4}) t += numbered(ui, n, parts(lib));
  return t;
}

void AboutBox::prepare() { setText(kText, versionText(owner())); }

}  // namespace dialogs
