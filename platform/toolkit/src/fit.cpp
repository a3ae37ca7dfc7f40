// A window's size on its first show. Qt gives a window its layout's size
// hint, which leaves text editors and trees a few lines high and ignores the
// title: the window grows to show a page of each, its whole title, and no
// more than the screen it opens on.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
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

}  // namespace

void fitFirstShow(QWidget& w) {
  if (w.property("qzFitted").toBool()) return;
  w.setProperty("qzFitted", true);
  if (w.testAttribute(Qt::WA_Resized)) return;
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
    // Room for the frame the window manager draws around it.
    const QRect avail = screen->availableGeometry().adjusted(0, 0, -16, -48);
    want = want.boundedTo(avail.size());
    w.resize(want);
    QPoint at = w.pos();
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - want.width())));
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - want.height())));
    w.move(at);
  } else {
    w.resize(want);
  }
}

}  // namespace toolkit
