// The toolkit's moment during a run and the stop request.
#include "ui/qzuiwstop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

#include "dialogs/qzuow.h"
#include "exec/qzpxchook.h"
#include "foundation/qzpcx.h"
#include "ui/qzucx.h"
#include "ui/qzuiw.h"
#include "units/qzpsdacc.h"

namespace ui {
namespace {

bool gInPoll = false;

bool isStopKey(const QKeyEvent& k) {
  if (k.key() == Qt::Key_Escape) return true;
  return (k.key() == Qt::Key_Pause || k.key() == Qt::Key_Cancel) && (k.modifiers() & Qt::ControlModifier);
}

// Escape and Ctrl+Break in any window of the process (an editor, a dialog,
// the main window) stop the running program. Keys reach windows during a
// run only inside the poll, so the filter acts there alone and leaves the
// keys their other uses otherwise.
class StopKeys final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool key = e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride;
    if (gInPoll && key && isStopKey(*static_cast<QKeyEvent*>(e))) {
      // Taken before any shortcut of the window (an editor's Escape that
      // closes it) sees the key.
      e->accept();
      qz::qzpxcpause();
      return true;
    }
    return QObject::eventFilter(watched, e);
  }
};

void watchStopKeys() {
  static QPointer<StopKeys> keys;
  if (keys || !QCoreApplication::instance()) return;
  keys = new StopKeys(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(keys);
}

}  // namespace

void startRunPoll(UiContext& ui) {
  qz::qzpcx& cx = ui.cx();
  if (qz::qzpsdenableacc(ui.env(), cx)) return;
  watchStopKeys();
  UiContext* u = &ui;
  qz::qzpsdsetpoll(cx, {[u] {
                          gInPoll = true;
                          // The windows learn that a statement runs (the stop
                          // entries and keys come on), then take their events.
                          for (InterpreterWindow* w : u->interpreters()) w->runPolled();
                          if (dialogs::MainWindow* m = dialogs::MainWindow::of(*u)) m->runPolled();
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

bool endRun(UiContext&) {
  if (!gInPoll) return false;
  qz::qzpxcabort();
  return true;
}

}  // namespace ui
