// The help viewer: one document window over an HTML help file at a time.
#include "doc_viewer.h"

#include <QApplication>

#include "session_impl.h"

namespace toolkit {

Status Session::startHelp(std::string_view file, std::string_view topic, Window& viewer) {
  viewer = {};
  if (impl_->window(impl_->help)) {
    viewer = impl_->help;
    return showHelpTopic(topic);
  }
  Window w = makeDocumentWindow(*impl_, file, "help", "Help");
  if (!w) return Status::NotFound;
  impl_->help = viewer = w;
  Status st = showHelpTopic(topic);
  show(w);
  return st;
}

Status Session::showHelpTopic(std::string_view topic) { return showDocumentTopic(*this, impl_->help, topic); }

Status Session::raiseHelp() {
  Entry* e = impl_->window(impl_->help);
  if (!e) return Status::StaleHandle;
  // Help asked from inside a modal run must take input itself: it comes up
  // modal above that window, and modeless once no run is active.
  QWidget* blocking = QApplication::activeModalWidget();
  if (blocking != e->widget) setWindowModality(*e->widget, blocking ? Qt::ApplicationModal : Qt::NonModal);
  show(impl_->help);
  return raise(impl_->help);
}

void Session::endHelp() {
  if (impl_->window(impl_->help)) destroy(impl_->help);
  impl_->help = {};
}

// Cue cards: a document window per opened file, shown on a card by request.
Status Session::openCueCards(std::string_view file, std::string_view title, Window& viewer) {
  viewer = makeDocumentWindow(*impl_, file, "cuecards", title);
  return viewer ? Status::Ok : Status::NotFound;
}

Status Session::showCueCard(Window viewer, std::string_view card) {
  Status st = showDocumentTopic(*this, viewer, card);
  if (st == Status::Ok) {
    show(viewer);
    raise(viewer);
  }
  return st;
}

Status Session::openDocument(std::string_view file, std::string_view title, Window& viewer) {
  viewer = makeDocumentWindow(*impl_, file, "document", title);
  if (!viewer) return Status::NotFound;
  show(viewer);
  return raise(viewer);
}

}  // namespace toolkit
