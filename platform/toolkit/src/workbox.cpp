// The work box over a progress dialog; its steps run between event checks,
// so Stop is seen before the next step.
#include "toolkit/workbox.h"

#include <QApplication>
#include <QProgressDialog>

#include "session_impl.h"

namespace toolkit {

void setWorkBoxScript(Session& s, WorkBoxScript script) { s.impl().workBoxScript = std::move(script); }

Status runWorkBox(Session& s, const WorkBoxTexts& texts, const WorkStep& step) {
  if (const WorkBoxScript& script = s.impl().workBoxScript) {
    for (int n = 0;; ++n) {
      if (script(n)) return Status::Cancelled;
      if (step() < 0) return Status::Ok;
    }
  }
  QProgressDialog box(QString::fromStdString(texts.lines), QString::fromStdString(texts.stop), 0, 100,
                      QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(texts.title));
  box.setWindowModality(Qt::ApplicationModal);
  box.setMinimumDuration(0);
  box.setAutoClose(false);
  box.setAutoReset(false);
  box.setValue(0);
  for (;;) {
    QApplication::processEvents();
    if (box.wasCanceled()) return Status::Cancelled;
    const int percent = step();
    if (percent < 0) return Status::Ok;
    box.setValue(percent);
  }
}

}  // namespace toolkit
