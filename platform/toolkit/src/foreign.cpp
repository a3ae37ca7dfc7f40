// Foreign views: their native window ids, preferred sizes and window kinds.
#include "toolkit/foreign.h"

#include <QGuiApplication>
#include <QWidget>

#include "foreign_view.h"
#include "session_impl.h"

namespace toolkit::foreign {

bool available() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

namespace {

Status viewOf(Session& s, Control view, ForeignView*& out) {
  QWidget* w = s.widget(view);
  if (!w) return Status::StaleHandle;
  out = dynamic_cast<ForeignView*>(w);
  return out ? Status::Ok : Status::WrongKind;
}

}  // namespace

Status setPreferredSize(Session& s, Control view, int width, int height) {
  ForeignView* f = nullptr;
  if (Status st = viewOf(s, view, f); st != Status::Ok) return st;
  if (width < 1 || height < 1 || width > 16000 || height > 16000) return Status::BadValue;
  f->setPreferred({width, height});
  return Status::Ok;
}

Status size(Session& s, Control view, int& width, int& height) {
  ForeignView* f = nullptr;
  if (Status st = viewOf(s, view, f); st != Status::Ok) return st;
  width = f->width();
  height = f->height();
  return Status::Ok;
}

Status nativeId(Session& s, Control view, std::uint64_t& id) {
  id = 0;
  ForeignView* f = nullptr;
  if (Status st = viewOf(s, view, f); st != Status::Ok) return st;
  if (!available()) return Status::NotFound;
  id = static_cast<std::uint64_t>(f->winId());
  // The window was made on our connection; the other toolkit's connection
  // must find it on the server before it creates a child in it.
  QGuiApplication::sync();
  return Status::Ok;
}

Status setDialog(Session& s, Window w, bool dialog, bool modal) {
  QWidget* widget = s.widget(w);
  if (!widget) return Status::StaleHandle;
  if (widget->isVisible()) return Status::Busy;  // the kind is set before the first show
  if (dialog) widget->setWindowFlag(Qt::Dialog, true);
  widget->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  return Status::Ok;
}

}  // namespace toolkit::foreign
