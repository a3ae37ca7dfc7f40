// The help viewer: a window with a text browser over one HTML help file.
// Topics are the file's anchors; links to topics move the view, any other
// link goes to the window's handlers as LinkFollowed.
#include <QFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>

#include "session_impl.h"
#include "window_widget.h"

namespace toolkit {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool hasAnchor(const QTextDocument* doc, const QString& name) {
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(name)) return true;
  return false;
}

QTextBrowser* browserOf(Session& s, Window w) {
  QWidget* top = s.widget(w);
  return top ? top->findChild<QTextBrowser*>("helptext") : nullptr;
}

}  // namespace

Status Session::startHelp(std::string_view file, std::string_view topic, Window& viewer) {
  viewer = {};
  if (impl_->window(impl_->help)) {
    viewer = impl_->help;
    return showHelpTopic(topic);
  }
  QFile f(q(file));
  if (!f.open(QIODevice::ReadOnly)) return Status::NotFound;
  QByteArray html = f.readAll();
  auto widget = std::make_unique<WindowWidget>(*impl_, 0);
  widget->setObjectName("help");
  widget->setWindowTitle(QObject::tr("Help"));
  auto* text = new QTextBrowser;
  text->setObjectName("helptext");
  text->setAccessibleName(QObject::tr("Help text"));
  text->setOpenLinks(false);
  text->setHtml(QString::fromUtf8(html));
  widget->setCentralWidget(text);
  widget->resize(520, 420);
  std::uint32_t slot = impl_->allocate(true, widget.get(), 0, 0, "help");
  widget->setSlot(slot);
  std::uint32_t view = impl_->allocate(false, text, slot, 0, "helptext");
  impl_->entries[slot].views.push_back(view);
  impl_->entries[slot].root = view;
  widget.release();  // owned through the entry
  Window w = impl_->windowHandle(slot);
  impl_->help = w;
  Impl* s = impl_.get();
  QObject::connect(text, &QTextBrowser::anchorClicked, text, [s, w, text](const QUrl& url) {
    QString frag = url.fragment();
    if (url.path().isEmpty() && url.scheme().isEmpty() && hasAnchor(text->document(), frag)) {
      text->scrollToAnchor(frag);
      return;
    }
    Event e;
    e.code = EventCode::LinkFollowed;
    e.window = w;
    e.text = url.toString().toStdString();
    s->deliver(e);
  });
  viewer = w;
  Status st = showHelpTopic(topic);
  show(w);
  return st;
}

Status Session::showHelpTopic(std::string_view topic) {
  QTextBrowser* text = browserOf(*this, impl_->help);
  if (!text) return Status::StaleHandle;
  QString t = q(topic);
  if (!hasAnchor(text->document(), t)) return Status::NothingShown;
  text->scrollToAnchor(t);
  return Status::Ok;
}

Status Session::raiseHelp() {
  if (!impl_->window(impl_->help)) return Status::StaleHandle;
  show(impl_->help);
  return raise(impl_->help);
}

void Session::endHelp() {
  if (impl_->window(impl_->help)) destroy(impl_->help);
  impl_->help = {};
}

}  // namespace toolkit
