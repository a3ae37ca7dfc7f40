// The conversion progress window.
#include "dialogs/qzzpr.h"

#include <QApplication>
#include <QFontMetrics>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "dialogs/qzzcw.h"
#include "ui/qzucx.h"

namespace dialogs {

const ModuleInfo ProgressWindow::kInfo{"qzzpr", 2, -1, -1, -1};

ProgressWindow* ProgressWindow::instantiate(ui::UiContext& ui, qz::qzzcx& record) {
  // Asked before cvInstantiate(), after which a new window could not be told from an old one; the
  // gauge needs its set-up once.
  const bool reused = find(ui, kInfo.name) != nullptr;
  auto* w = static_cast<ProgressWindow*>(cvInstantiate(ui, record, kInfo.name, &make<ProgressWindow>));
  if (!w) return nullptr;
  if (!reused) {
    // The gauge shows its percentage as text.
    if (auto* bar = qobject_cast<QProgressBar*>(w->session().widget(w->control(kGauge)))) {
      // With the range 0 to 100 the value and the %p text are the same number.
      bar->setRange(0, 100);
      bar->setTextVisible(true);
      bar->setFormat(QStringLiteral("%p%"));
    }
  }
  // A reused window shows nothing of its previous run.
  if (w->setTitle({}) || w->setPercent(0)) return nullptr;
  w->setMessage({});
  return w;
}

ProgressWindow* ProgressWindow::open(ui::UiContext& ui, qz::qzzcx& record) {
  ProgressWindow* w = instantiate(ui, record);
  if (!w || w->show()) return nullptr;
  return w;
}

common::MsgCode ProgressWindow::setTitle(std::string_view title, std::string_view name) {
  std::string t(title);
  if (!name.empty()) t.append(" - ").append(name);
  // grow() measures the caption, so the title is set first and its result kept to return
  // afterwards.
  const common::MsgCode rc = status(session().setTitle(window(), t));
  grow();
  return rc;
}

void ProgressWindow::setMessage(std::string_view message) {
  setText(kMessage, message);
  grow();
}

void ProgressWindow::grow() {
  QWidget* top = session().widget(window());
  // Before its first show the window is sized by the toolkit's own rule.
  if (!top || !top->testAttribute(Qt::WA_Resized)) return;
  const int title = QFontMetrics(QApplication::font()).horizontalAdvance(top->windowTitle()) + 160;
  // Each expandedTo takes the larger width and height, so the window does not shrink here. At
  // 400x120 with a hint of 520x110 and a title needing 460, the result is 520x120; the screen's
  // free area can then still reduce it.
  QSize want = top->size().expandedTo(top->sizeHint()).expandedTo(QSize(title, 0));
  if (const QScreen* screen = top->screen()) want = want.boundedTo(screen->availableGeometry().size());
  if (want != top->size()) top->resize(want);
}

common::MsgCode ProgressWindow::setPercent(int percent) {
  auto* bar = qobject_cast<QProgressBar*>(session().widget(control(kGauge)));
  if (!bar) return 0;  // a layout without the gauge shows no percentage
  // Values out of range stop at the ends: 130 shows as 100, -5 as 0.
  bar->setValue(std::clamp(percent, 0, 100));
  return 0;
}

int ProgressWindow::percent() const {
  auto* bar = qobject_cast<QProgressBar*>(session().widget(control(kGauge)));
  // -1 marks a layout without the gauge, as distinct from 0 percent.
  return bar ? bar->value() : -1;
}

}  // namespace dialogs
