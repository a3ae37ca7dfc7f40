// A window's size and place on its first show. Qt gives a window its
// layout's size hint, which leaves text editors and trees a few lines high
// and ignores the title: the window grows to show a page of each, its whole
// title, and no more than the screen it opens on. A modal window opens
// centred on the window it was asked from; any other where it covers no
// shown window (the screen's corner, beside or below one), else at the
// first step of a cascade that no shown window's corner takes, so windows
// never open exactly over each other.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "session_impl.h"

namespace toolkit {
namespace {

// What a scrolling view shows of its content at least: 80 columns and 16
// lines of text in an editor, 36 columns and 12 rows in a tree or list.
QSize pageOf(const QAbstractScrollArea& a) {
  const QFontMetrics fm(a.font());
  const bool list = qobject_cast<const QAbstractItemView*>(&a) != nullptr;
  const int columns = list ? 36 : 80, lines = list ? 12 : 16;
  const int bar = a.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &a);
  // Editors draw a margin of line numbers and icons beside the text.
  const int margin = list ? 0 : fm.horizontalAdvance(QLatin1Char('0')) * 8;
  const int frame = 2 * a.frameWidth() + 8;
  return {fm.horizontalAdvance(QLatin1Char('0')) * columns + margin + bar + frame,
          fm.lineSpacing() * lines + bar + frame};
}

// The screen's room for a window, less the frame the window manager draws
// around it.
QRect available(const QScreen& screen) { return screen.availableGeometry().adjusted(0, 0, -16, -48); }

QPoint clampTo(QPoint at, QSize size, const QRect& avail) {
  at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - size.width())));
  at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - size.height())));
  return at;
}

// The window a modal one was asked from: the active one, else the last
// shown window that is not itself.
QWidget* ownerOf(const QWidget& w) {
  if (QWidget* a = QApplication::activeWindow(); a && a != &w && a->isVisible()) return a;
  if (QWidget* p = w.parentWidget()) return p->window();
  return nullptr;
}

QPoint place(const QWidget& w, QSize size, const QRect& avail) {
  if (w.windowModality() != Qt::NonModal) {
    if (const QWidget* owner = ownerOf(w)) {
      const QRect o = owner->frameGeometry();
      return o.center() - QPoint(size.width() / 2, size.height() / 2);
    }
    return avail.center() - QPoint(size.width() / 2, size.height() / 2);
  }
  std::vector<QRect> shown;
  for (const QWidget* t : QApplication::topLevelWidgets())
    if (t != &w && t->isVisible() && t->isWindow() && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip &&
        t->windowType() != Qt::SplashScreen)
      shown.push_back(t->frameGeometry());
  constexpr int kStep = 32;
  const QPoint start = avail.topLeft() + QPoint(kStep / 2, kStep / 2);
  // A place that covers no shown window: the screen's corner, else beside
  // or below a shown window.
  std::vector<QPoint> tries{start};
  for (const QRect& r : shown) {
    tries.emplace_back(r.right() + kStep / 2, r.top());
    tries.emplace_back(r.left(), r.bottom() + kStep / 2);
  }
  for (QPoint at : tries) {
    const QRect r(at, size);
    if (avail.contains(r) && std::none_of(shown.begin(), shown.end(), [&](const QRect& o) { return o.intersects(r); }))
      return at;
  }
  // Room for the steps before the window would leave the screen.
  const int across = std::max(1, (avail.width() - size.width()) / kStep);
  const int down = std::max(1, (avail.height() - size.height()) / kStep);
  const int steps = std::min(across, down);
  for (int i = 0; i < 64; ++i) {
    // Past the screen's corner the cascade starts again one step to the right.
    const int lap = i / steps, k = i % steps;
    const QPoint at = start + QPoint((k + lap) * kStep, k * kStep);
    const bool free = std::none_of(shown.begin(), shown.end(), [&](const QRect& r) {
      return std::abs(r.x() - at.x()) < kStep / 2 && std::abs(r.y() - at.y()) < kStep / 2;
    });
    if (free) return at;
  }
  return start;
}

}  // namespace

void fitFirstShow(QWidget& w) {
  if (w.property("qzFitted").toBool()) return;
  w.setProperty("qzFitted", true);
  if (w.testAttribute(Qt::WA_Resized)) {
    // Sized by its owner, placed here unless placed already.
    if (QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
        screen && !w.testAttribute(Qt::WA_Moved))
      w.move(clampTo(place(w, w.size(), available(*screen)), w.size(), available(*screen)));
    return;
  }
  // Each view asks for its page while the size is measured.
  std::vector<std::pair<QWidget*, QSize>> asked;
  for (QAbstractScrollArea* a : w.findChildren<QAbstractScrollArea*>()) {
    // Views inside another view's content (a list in a scrolled page) take
    // what that page gives them.
    const QWidget* host = a->parentWidget() ? a->parentWidget()->parentWidget() : nullptr;
    if (!a->isVisibleTo(&w) || (host && qobject_cast<const QAbstractScrollArea*>(host))) continue;
    asked.emplace_back(a, a->minimumSize());
    a->setMinimumSize(a->minimumSize().expandedTo(pageOf(*a)));
  }
  QSize want = w.sizeHint().expandedTo(w.minimumSizeHint());
  for (auto& [view, min] : asked) view->setMinimumSize(min);
  // The title bar also carries the frame's icon and buttons.
  const int title = QFontMetrics(QApplication::font()).horizontalAdvance(w.windowTitle()) + 160;
  want.setWidth(std::max(want.width(), title));
  QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect avail = available(*screen);
    want = want.boundedTo(avail.size());
    w.resize(want);
    w.move(clampTo(w.testAttribute(Qt::WA_Moved) ? w.pos() : place(w, want, avail), want, avail));
  } else {
    w.resize(want);
  }
}

}  // namespace toolkit
