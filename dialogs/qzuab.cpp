// The About box's version lines.
#include "dialogs/qzuab.h"

#include <array>
#include <cstdio>
#include <string>

#include "common/env.h"
#include "common/version.h"
#include "core/version.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzvge.h"
#include "foundation/qzxst.h"
#include "outline/version.h"
#include "store/version.h"
#include "toolkit/editor.h"
#include "toolkit/version.h"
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
  t += numbered(ui, 1, toolkit::version());
  if (std::string e = toolkit::editor::versionText(); !e.empty()) t += e + "\n";
  // Each layer below answers its own version.
  t += numbered(ui, 2, common::kVersion);
  t += numbered(ui, 5, toolkit::kHelpVersion);
  t += numbered(ui, 3, store::kVersion);
  t += numbered(ui, 4, outline::kVersion);
  t += core::versionBanner();
  return t;
}

void AboutBox::prepare() {
  // The header lines: each label with its number beside it.
  const auto dotted = [](const std::array<std::int32_t, 5>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]) + "." + std::to_string(v[4]);
  };
  const qz::qzvgeVersion lib = qz::qzvget(owner().env());
  setText(kVersion, "Version " + dotted({lib.major, lib.minor, lib.release, lib.patch, lib.port}) +
                        (lib.statusText.empty() ? "" : " - " + lib.statusText));
  setText(kToolkitVersion, "Toolkit version " + dotted(toolkit::version()));
  setText(kStoreVersion, "Library store version " + dotted(store::kVersion));
  setText(kText, versionText(owner()));
}

}  // namespace dialogs
