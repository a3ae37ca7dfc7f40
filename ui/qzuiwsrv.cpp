// The window's reader of commands at a stop in stored code.
#include "ui/qzuiwsrv.h"

#include <QEventLoop>

#include <optional>
#include <string>

#include "exec/qzpprstop.h"
#include "foundation/qzpcx.h"
#include "ui/qzucx.h"
#include "ui/qzuiw.h"

namespace ui {
namespace {

// The stop waiting for its next line; a stop reached while another waits
// (none is: statements run from a stop do not stop again) would stack.
struct Waiting {
  QEventLoop loop;
  std::optional<std::string> line;
  Waiting* outer = nullptr;
};
Waiting* gWaiting = nullptr;

}  // namespace

void startStoredStopReader(UiContext& ui) {
  UiContext* u = &ui;
  qz::qzpprsetreader(ui.cx(), [u](std::string_view) -> std::optional<std::string> {
    InterpreterWindow* w = u->activeInterpreter();
    if (!w && !u->interpreters().empty()) w = u->interpreters().front();
    if (!w) return std::nullopt;
    w->showStoredStop();
    Waiting waiting;
    waiting.outer = gWaiting;
    gWaiting = &waiting;
    waiting.loop.exec();
    gWaiting = waiting.outer;
    return waiting.line;
  });
}

void stopStoredStopReader(UiContext& ui) {
  qz::qzpprsetreader(ui.cx(), {});
  for (Waiting* w = gWaiting; w; w = w->outer) {
    w->line.reset();
    w->loop.quit();
  }
}

bool storedStopWaiting() { return gWaiting != nullptr; }

bool answerStoredStop(std::string_view line) {
  if (!gWaiting) return false;
  std::string l(line);
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
  gWaiting->line = std::move(l);
  gWaiting->loop.quit();
  return true;
}

}  // namespace ui
