// The widget of a foreign view: a native child window of its own that
// another toolkit's window lives in, sized as that window prefers.
#pragma once

#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include <functional>

namespace toolkit {

class ForeignView : public QWidget {
 public:
  ForeignView() {
    // A native window of its own, without making its siblings native.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(20, 20);
  }
  QSize sizeHint() const override { return preferred_; }
  void setPreferred(QSize s) {
    preferred_ = s;
    updateGeometry();
  }
  std::function<void(int, int)> resized;

 protected:
  // Until the other toolkit's window covers it (it starts a moment later,
  // or not at all), the view says what it is for.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, accessibleName());
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (resized) resized(e->size().width(), e->size().height());
  }

 private:
  QSize preferred_{200, 120};
};

}  // namespace toolkit
