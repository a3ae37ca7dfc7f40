// A window showing one HTML document whose topics are its anchors: links to topics move the view.
#include "doc_viewer.h"

#include <QFile>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>

#include "window_widget.h"

namespace toolkit {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Walks every text fragment, since one may carry several anchor names. Callers ask here first
// because scrollToAnchor does not tell whether the anchor exists.
bool hasAnchor(const QTextDocument* doc, const QString& name) {
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(name)) return true;
  return false;
}

}  // namespace

// Answers a null handle when the file cannot be opened, before any widget or slot is made. The
// window is not shown here; that is left to the caller.
Window makeDocumentWindow(Session::Impl& s, std::string_view file, std::string_view name,
                          std::string_view title) {
  QFile f(q(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray html = f.readAll();
  auto widget = std::make_unique<WindowWidget>(s, 0);
  widget->setObjectName(q(name));
  widget->setWindowTitle(q(title));
  auto* text = new QTextBrowser;
  const std::string viewName = std::string(name) + "text";  // "helptext", "cuecardstext"
  text->setObjectName(q(viewName));
  text->setAccessibleName(q(title) + QObject::tr(" text"));
  // With this off the browser only reports a clicked link through anchorClicked. Otherwise it
  // would load the target itself and replace the document.
  text->setOpenLinks(false);
  text->setHtml(QString::fromUtf8(html));
  widget->setCentralWidget(text);
  widget->resize(520, 420);
  // Escape and Ctrl+W put the window away as its close box does.
  for (const QKeySequence& k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* close = new QShortcut(k, widget.get());
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, widget.get(), &QWidget::close);
  }
  // The window's slot has to come first, because the text view is allocated with it. The view is
  // then entered both in the window's list of views and as its root.
  std::uint32_t slot = s.allocate(true, widget.get(), 0, 0, std::string(name));
  widget->setSlot(slot);
  std::uint32_t view = s.allocate(false, text, slot, 0, viewName);
  s.entries[slot].views.push_back(view);
  s.entries[slot].root = view;
  widget.release();  // owned through the entry
  Window w = s.windowHandle(slot);
  Session::Impl* sp = &s;
  // "#intro" scrolls when the document has that anchor. "#gone" without such an anchor, or
  // "other.html#intro" with its path, goes to the handlers as LinkFollowed. With text as context,
  // the connection ends when the browser is destroyed.
  QObject::connect(text, &QTextBrowser::anchorClicked, text, [sp, w, text](const QUrl& url) {
    QString frag = url.fragment();
    if (url.path().isEmpty() && url.scheme().isEmpty() && hasAnchor(text->document(), frag)) {
      text->scrollToAnchor(frag);
      return;
    }
    Event e;
    e.code = EventCode::LinkFollowed;
    e.window = w;
    e.text = url.toString().toStdString();
    sp->deliver(e);
  });
  return w;
}

// A window that holds no text browser answers StaleHandle too. For a topic the document lacks, the
// view stays where it was.
Status showDocumentTopic(Session& s, Window w, std::string_view topic) {
  QWidget* top = s.widget(w);
  auto* text = top ? top->findChild<QTextBrowser*>() : nullptr;
  if (!text) return Status::StaleHandle;
  QString t = q(topic);
  if (!hasAnchor(text->document(), t)) return Status::NothingShown;
  text->scrollToAnchor(t);
  return Status::Ok;
}

}  // namespace toolkit
