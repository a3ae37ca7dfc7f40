// The splash of the windowed host: drawn in this process.
#include "ui/sqzsp.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>

namespace ui {

namespace {

// Our own picture: the system's name on a plain field.
QPixmap picture() {
  QPixmap p(420, 180);
  p.fill(QColor(0x2b, 0x3a, 0x55));
  QPainter painter(&p);
  painter.setPen(Qt::white);
  QFont title = painter.font();
  title.setPointSize(28);
  title.setBold(true);
  painter.setFont(title);
  // Raising the lower edge by 40 pixels moves the centred title up by 20, to about y 70 of 180,
  // clear of the line below.
  painter.drawText(p.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, "Halvec");
  QFont line = painter.font();
  // Copied from the painter, so it starts as the bold 28-point title font and both settings have
  // to be undone.
  line.setPointSize(10);
  line.setBold(false);
  painter.setFont(line);
  painter.drawText(p.rect().adjusted(0, 0, 0, -16), Qt::AlignHCenter | Qt::AlignBottom, "Starting the environment...");
  return p;
}

}  // namespace

struct Splash::Screen {
  QSplashScreen widget{picture()};
};

Splash::Splash() : screen_(std::make_unique<Screen>()) {
  screen_->widget.show();
  // Lets the splash paint now, without waiting for the event loop to run.
  QApplication::processEvents();
}

Splash::~Splash() { close(); }

void Splash::close(QWidget* mainWindow) {
  if (!screen_->widget.isVisible()) return;
  // With a window, finish waits for it to appear before closing; without one, as from the
  // destructor, the splash closes at once.
  if (mainWindow) screen_->widget.finish(mainWindow);
  else screen_->widget.close();
}

bool Splash::shown() const { return screen_->widget.isVisible(); }

QWidget* Splash::widget() const { return &screen_->widget; }

}  // namespace ui
