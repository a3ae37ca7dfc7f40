// The quick tour's program start.
#include "dialogs/qzuqt.h"

#include <QProcess>
#include <QStringList>

#include "common/env.h"
#include "core/environment.h"
#include "prefs/filesearch.h"
#include "ui/qzucx.h"

namespace dialogs {

// Two environment variables choose a program, which is started detached with the documentation
// path as its one argument. quickTourCommand only decides and startQuickTour acts, so the choice
// can be had without starting anything. An empty program with result 0 means no player is set, and
// startQuickTour turns that into an error.
std::string documentationFile() { return prefs::resourceRoot() + "/qz/US/qzhelp.html"; }

common::MsgCode quickTourCommand(ui::UiContext& ui, ProgramStart& out) {
  // Cleared first, so that every early return leaves an empty program.
  out = {};
  const std::optional<std::string> player = core::getEnv("QT_PLAYER");
  if (!player || player->empty()) return 0;
  // Counted in bytes: 79 pass, 80 are refused.
  if (player->size() > 79) {
    ui.env().errors().push(kQtTooLong, {"QT_PLAYER", "79"});
    return kQtTooLong;
  }
  if (*player == "ZEP") {
    const std::optional<std::string> zep = core::getEnv("ZEPPLAY");
    if (!zep || zep->empty()) return 0;
    if (zep->size() > 255) {
      ui.env().errors().push(kQtTooLong, {"ZEPPLAY", "255"});
      return kQtTooLong;
    }
    out = {*zep, {documentationFile()}};
    return 0;
  }
  out = {"xdg-open", {documentationFile()}};
  return 0;
}

common::MsgCode startQuickTour(ui::UiContext& ui) {
  ProgramStart p;
  if (common::MsgCode rc = quickTourCommand(ui, p)) return rc;
  if (p.program.empty()) {
    ui.env().errors().push(kQtNoPlayer);
    return kQtNoPlayer;
  }
  QStringList args;
  for (const std::string& a : p.arguments) args << QString::fromStdString(a);
  if (!QProcess::startDetached(QString::fromStdString(p.program), args)) {
    ui.env().errors().push(kQtNoStart, {p.program});
    return kQtNoStart;
  }
  return 0;
}

}  // namespace dialogs
