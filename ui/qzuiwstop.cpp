// The toolkit's moment during a run and the stop request.
#include "ui/qzuiwstop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "exec/qzpxchook.h"
#include "foundation/qzpcx.h"
#include "ui/qzucx.h"
#include "ui/qzuiw.h"
#include "units/qzpsdacc.h"

namespace ui {
namespace {

bool gInPoll = false;

}  // namespace

void startRunPoll(UiContext& ui) {
  qz::qzpcx& cx = ui.cx();
  if (qz::qzpsdenableacc(ui.env(), cx)) return;
  UiContext* u = &ui;
  qz::qzpsdsetpoll(cx, {[u] {
                          gInPoll = true;
                          // The windows learn that a statement runs (the stop
                          // entry and keys come on), then take their events.
                          for (InterpreterWindow* w : u->interpreters()) w->runPolled();
                          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                          gInPoll = false;
                        },
                        20});
}

void stopRunPoll(UiContext& ui) { qz::qzpsdsetpoll(ui.cx(), {}); }

bool inRunPoll() { return gInPoll; }

bool stopRun(UiContext&) {
  // Only a run that is going on can take it: a request left over would stop
  // the next run out of the blue.
  if (!gInPoll) return false;
  qz::qzpxcpause();
  return true;
}

}  // namespace ui
