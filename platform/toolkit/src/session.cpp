// Session calls: handle checks, event delivery and the loops.
#include "toolkit/session.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>

#include "session_impl.h"
#include "window_widget.h"

namespace toolkit {

// Carries out the session's calls over one table of entries that holds windows and views alike. A
// handle is a slot with a generation, and calls that take one resolve it through window or view,
// so a stale handle is refused. Events reach handlers through deliver, directly or from the posted
// queue, going from a view outward to its window. While handlers run, depth is above zero and
// destroy only hides and queues a window; teardown waits for the outermost delivery to end.
std::uint32_t Session::Impl::allocate(bool isWindow, QWidget* w, std::uint32_t window,
                                      std::uint32_t parent, std::string name) {
  std::uint32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(entries.size());
    entries.emplace_back();
  }
  Entry& e = entries[slot];
  e = Entry{};
  // The counter is shared by all slots, so reuse makes old handles stale. If slot 5 had generation
  // 8 and is given out again at 12, a handle of 5 and 8 no longer matches.
  e.generation = nextGeneration++;
  e.live = true;
  e.isWindow = isWindow;
  e.widget = w;
  e.window = isWindow ? slot : window;
  e.parent = parent;
  e.name = std::move(name);
  return slot;
}

Entry* Session::Impl::window(Window w) {
  // Slot 0 means no handle. The checks below also refuse a view's slot and a slot since given to
  // another owner.
  if (w.slot == 0 || w.slot >= entries.size()) return nullptr;
  Entry& e = entries[w.slot];
  return e.live && e.isWindow && e.generation == w.generation ? &e : nullptr;
}
const Entry* Session::Impl::window(Window w) const {
  return const_cast<Impl*>(this)->window(w);
}
Entry* Session::Impl::view(Control v) {
  if (v.slot == 0 || v.slot >= entries.size()) return nullptr;
  Entry& e = entries[v.slot];
  return e.live && !e.isWindow && e.generation == v.generation ? &e : nullptr;
}
const Entry* Session::Impl::view(Control v) const { return const_cast<Impl*>(this)->view(v); }

Status Session::Impl::deliver(Event& e) {
  Entry* w = window(e.window);
  if (e.view) {
    Entry* v = view(e.view);
    if (!v) return Status::StaleHandle;
    // A sender may name just the view; handlers still find the window in the event.
    if (!w) e.window = windowHandle(v->window);
    w = &entries[v->window];
  }
  if (!w) return Status::StaleHandle;
  // The handlers that see this event, nearest first.
  std::vector<std::shared_ptr<HandlerRec>> chain;
  if (e.view) {
    bool own = true;
    // Follows parent slots outward until 0. own holds for the first step only: the view's handler
    // takes the event whatever its coverage, while an ancestor's needs Descendants.
    for (std::uint32_t s = e.view.slot; s != 0; s = entries[s].parent, own = false) {
      auto& h = entries[s].handler;
      if (h && (own || h->coverage == Coverage::Descendants)) chain.push_back(h);
    }
    if (w->handler && w->handler->coverage == Coverage::Descendants) chain.push_back(w->handler);
  } else if (w->handler) {
    chain.push_back(w->handler);
  }
  ++depth;
  // The chain shares ownership, so a handler that replaces or removes itself stays alive until it
  // returns. The removed flag is read just before each call, which skips handlers removed by an
  // earlier one. The event's done flag does not stop the chain.
  for (auto& h : chain)
    if (!h->removed) h->fn(self, e);
  --depth;
  if (depth == 0) {
    // Windows destroyed by a handler are torn down once the outermost
    // handler has returned, so no handler runs on a freed window.
    while (!pendingDestroy.empty()) {
      std::uint32_t slot = pendingDestroy.front();
      // The slot leaves the queue before teardown, whose handlers may add further windows to it.
      pendingDestroy.erase(pendingDestroy.begin());
      teardown(slot);
    }
  }
  return Status::Ok;
}

void Session::Impl::deliverPosted() {
  if (posted.empty()) return;
  // Each post queues one call of this method and each call takes one event, so events keep their
  // order and one posted by a handler waits for its own turn.
  Event e = std::move(posted.front());
  posted.pop_front();
  // Cleared before delivery, so that the handler can ask for another update while handling this
  // one.
  if (e.code == EventCode::DeferredUpdate)
    if (Entry* v = view(e.view)) v->updatePending = false;
  deliver(e);  // a target destroyed since the post is skipped as stale
}

void Session::Impl::quitLoops(Entry& w) {
  for (QEventLoop* l : w.loops) l->quit();
}

void Session::Impl::closeBox(std::uint32_t slot) {
  Entry& w = entries[slot];
  if (!w.live || w.destroyPending) return;
  if (!w.handler) {
    // Nobody to ask: closing hides the window (it stays loaded).
    self.hide(windowHandle(slot));
    return;
  }
  Event e;
  e.code = EventCode::CloseBox;
  e.window = windowHandle(slot);
  deliver(e);
}

void Session::Impl::freeSlot(std::uint32_t slot) {
  entries[slot] = Entry{};
  freeSlots.push_back(slot);
}

// Ends a window in a fixed order: its views' handlers hear first, then its own, while all the
// handles still resolve. Only then are loops ended, handlers marked removed, slots freed and the
// widget given up.
void Session::Impl::teardown(std::uint32_t slot) {
  Entry& w = entries[slot];
  if (!w.live) return;
  ++depth;  // a destroy asked for by these last handlers waits as well
  for (std::uint32_t v : w.views) {
    Event e;
    e.code = EventCode::ViewDestroyed;
    e.view = viewHandle(v);
    e.window = windowHandle(slot);
    // Called directly and not through deliver, so only the view's own handler hears this, even if
    // the window's handler covers descendants.
    if (auto h = entries[v].handler; h && !h->removed) h->fn(self, e);
  }
  Event e;
  e.code = EventCode::WindowDestroyed;
  e.window = windowHandle(slot);
  if (auto h = entries[slot].handler; h && !h->removed) h->fn(self, e);
  --depth;
  Entry& win = entries[slot];  // handlers may have grown the table
  quitLoops(win);
  for (std::uint32_t v : win.views) {
    // A delivery further up the stack may still hold this handler in its chain; the flag keeps it
    // from being called.
    if (entries[v].handler) entries[v].handler->removed = true;
    freeSlot(v);
  }
  if (win.handler) win.handler->removed = true;
  if (QWidget* widget = win.widget) {
    if (auto* ww = dynamic_cast<WindowWidget*>(widget)) ww->detach();
    widget->hide();
    widget->deleteLater();  // Qt may still be inside one of its signals
  }
  freeSlot(slot);
}

Session::Session() : impl_(std::make_unique<Impl>(*this)) {
  // Hiding the last window must not end the program, since hidden windows stay loaded. The
  // application object has to exist before the session for this to take effect.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    app->setQuitOnLastWindowClosed(false);
}

Session::~Session() {
  for (std::uint32_t s = 1; s < impl_->entries.size(); ++s) {
    Entry& e = impl_->entries[s];
    // Widgets are deleted directly without teardown, so its destroy events are not sent for
    // windows still open here.
    if (e.live && e.isWindow) delete e.widget.data();
  }
}

Window Session::instantiateWindow(const prefs::ResourceFile& file, std::string_view name,
                                  prefs::LoadError& error) {
  auto& c = impl_->container;
  // The layout is loaded into the session's shared container under a working name, and has to be
  // taken out again on each way out once loaded.
  if (!file.load("window", name, c, "QZPRFSUBTREE")) {
    error = prefs::LoadError{file.path(), 0, "no window named " + std::string(name)};
    return {};
  }
  const prefs::Node& layout = *c.child("QZPRFSUBTREE");
  // A menu the window names is loaded beside it for the builder.
  if (const std::string* menu = layout.text("menu")) {
    if (!file.load("menu", *menu, c, "QZPRFMENU")) {
      error = prefs::LoadError{file.path(), layout.line(), "no menu named " + *menu};
      c.removeChild("QZPRFSUBTREE");
      return {};
    }
  }
  Window w = buildWindow(*impl_, name, layout, c, file.path(), error);
  // Removed whether or not the build succeeded, so the next window starts without this one's
  // layout and menu.
  c.removeChild("QZPRFSUBTREE");
  c.removeChild("QZPRFMENU");
  return w;
}

Status Session::show(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  // Read before showing, because Shown is sent only on a change from hidden to visible. Showing a
  // visible window again sends nothing.
  bool wasShown = e->widget->isVisible();
  if (!wasShown && e->widget->isWindow()) fitFirstShow(*e->widget);
  e->widget->show();
  if (!wasShown) {
    Event ev;
    ev.code = EventCode::Shown;
    ev.window = w;
    impl_->deliver(ev);
  }
  return Status::Ok;
}

Status Session::hide(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  e->widget->hide();
  // A runLoop or runModal waiting on this window returns once it is hidden.
  impl_->quitLoops(*e);
  return Status::Ok;
}

Status Session::raise(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  e->widget->raise();
  e->widget->activateWindow();
  return Status::Ok;
}

Status Session::destroy(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  // A second destroy before teardown is accepted without queueing the slot twice.
  if (e->destroyPending) return Status::Ok;
  if (impl_->depth > 0) {
    e->destroyPending = true;
    e->widget->hide();
    // The running handler may itself be waiting in this window's loop. Unless that loop ends, the
    // handler cannot return, depth cannot reach zero and the teardown would never come.
    impl_->quitLoops(*e);
    impl_->pendingDestroy.push_back(w.slot);
    return Status::Ok;
  }
  impl_->teardown(w.slot);
  return Status::Ok;
}

Status Session::requestClose(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  if (e->destroyPending) return Status::Ok;
  // With no handler to ask, a close request simply hides the window.
  if (!e->handler) return hide(w);
  Event ev;
  ev.code = EventCode::CloseRequest;
  ev.window = w;
  impl_->deliver(ev);
  // deliver works on this same event, so a done flag set by a handler is visible here and means
  // refusal. Ok says only that nobody refused; with a handler present, nothing here hides the
  // window.
  return ev.done ? Status::Refused : Status::Ok;
}

Status Session::setTitle(Window w, std::string_view title) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  e->widget->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  return Status::Ok;
}

Status Session::title(Window w, std::string& out) const {
  const Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  out = e->widget->windowTitle().toStdString();
  return Status::Ok;
}

Status Session::name(Window w, std::string& out) const {
  const Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  out = e->name;
  return Status::Ok;
}

bool Session::isShown(Window w) const {
  const Entry* e = impl_->window(w);
  return e && e->widget->isVisible();
}

Control Session::rootView(Window w) const {
  const Entry* e = impl_->window(w);
  return e && e->root ? impl_->viewHandle(e->root) : Control{};
}

Control Session::bar(Window w, int number) const {
  const Entry* e = impl_->window(w);
  // Bars are numbered from 1 to 3, and a stored slot of 0 means the window has no such bar.
  if (!e || number < 1 || number > 3 || !e->bars[number]) return {};
  return impl_->viewHandle(e->bars[number]);
}

Control Session::findView(Window w, std::string_view name) const {
  const Entry* e = impl_->window(w);
  if (!e) return {};
  // With duplicate names the first in the window's view order is returned.
  for (std::uint32_t v : e->views)
    if (impl_->entries[v].name == name) return impl_->viewHandle(v);
  return {};
}

Control Session::findView(Control within, std::string_view name) const {
  const Entry* in = impl_->view(within);
  const Entry* w = in ? &impl_->entries[in->window] : nullptr;
  if (!w) return {};
  for (std::uint32_t v : w->views) {
    if (impl_->entries[v].name != name) continue;
    // The climb starts at the parent, so within itself is never the answer. A match outside it
    // does not end the search, as the same name may occur again inside.
    for (std::uint32_t p = impl_->entries[v].parent; p; p = impl_->entries[p].parent)
      if (p == within.slot) return impl_->viewHandle(v);
  }
  return {};
}

Control Session::tabPage(Control tabs, int index) const {
  const Entry* t = impl_->view(tabs);
  if (!t || index < 0) return {};
  // index drops only on direct children of the tab view. For index 1 the first child lowers it to
  // 0 and the second is returned.
  for (std::uint32_t v : impl_->entries[t->window].views)
    if (impl_->entries[v].parent == tabs.slot && index-- == 0) return impl_->viewHandle(v);
  return {};
}

Window Session::windowOf(Control v) const {
  const Entry* e = impl_->view(v);
  return e ? impl_->windowHandle(e->window) : Window{};
}

Control Session::focusView() const {
  // The focused widget may be an inner part of a view (a combo box's edit).
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    for (std::uint32_t i = 1; i < impl_->entries.size(); ++i) {
      const Entry& e = impl_->entries[i];
      // The outer loop climbs from the focused widget, so the innermost view around it wins.
      if (e.live && !e.isWindow && e.widget == w) return impl_->viewHandle(i);
    }
  return {};
}

Status Session::setSensitive(Control v, bool on) {
  Entry* e = impl_->view(v);
  if (!e) return Status::StaleHandle;
  e->widget->setEnabled(on);
  return Status::Ok;
}

Status Session::setViewShown(Control v, bool on) {
  Entry* e = impl_->view(v);
  if (!e) return Status::StaleHandle;
  e->widget->setVisible(on);
  return Status::Ok;
}

Status Session::setMenuItem(Window w, Command id, bool enabled, bool checked) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  // The qualified name is needed because the parameter id hides the function.
  auto it = e->actions.find(toolkit::id(id));
  if (it == e->actions.end()) return Status::NotFound;
  it->second->setEnabled(enabled);
  if (it->second->isCheckable()) it->second->setChecked(checked);
  return Status::Ok;
}

Status Session::setMenuItemHidden(Window w, Command id, bool hidden) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  auto it = e->actions.find(toolkit::id(id));
  if (it == e->actions.end()) return Status::NotFound;
  it->second->setVisible(!hidden);
  return Status::Ok;
}

namespace {
std::shared_ptr<HandlerRec> replaceHandler(std::shared_ptr<HandlerRec>& slot, Handler h,
                                           Coverage c) {
  // Marking the old record stops deliveries already under way from calling it; resetting the
  // pointer alone would not, as their chains hold copies.
  if (slot) slot->removed = true;
  // An empty handler leaves the slot null, which is how removal is done and how closeBox and
  // requestClose see that there is nobody to ask.
  slot = h ? std::make_shared<HandlerRec>(HandlerRec{std::move(h), c, false}) : nullptr;
  return slot;
}
}  // namespace

Status Session::addWindowHandler(Window w, Handler h, Coverage views) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  replaceHandler(e->handler, std::move(h), views);
  return Status::Ok;
}

Status Session::addViewHandler(Control v, Handler h, Coverage views) {
  Entry* e = impl_->view(v);
  if (!e) return Status::StaleHandle;
  replaceHandler(e->handler, std::move(h), views);
  return Status::Ok;
}

Status Session::removeHandlers(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  replaceHandler(e->handler, nullptr, Coverage::Own);
  for (std::uint32_t v : e->views) replaceHandler(impl_->entries[v].handler, nullptr, Coverage::Own);
  return Status::Ok;
}

Status Session::send(Event e) { return impl_->deliver(e); }

Status Session::post(Event e) {
  // The view decides when one is given, otherwise the window. The target is checked again on
  // delivery, as it may be gone by then.
  if (e.view ? !impl_->view(e.view) : !impl_->window(e.window)) return Status::StaleHandle;
  impl_->posted.push_back(std::move(e));
  // Queued even on the same thread, so the handlers run from the event loop after the caller has
  // returned.
  QMetaObject::invokeMethod(&impl_->poster, [this] { impl_->deliverPosted(); }, Qt::QueuedConnection);
  return Status::Ok;
}

Status Session::requestUpdate(Control v) {
  Entry* e = impl_->view(v);
  if (!e) return Status::StaleHandle;
  // Requests made before the pending one is delivered merge into it: three calls in a row post one
  // event.
  if (e->updatePending) return Status::Ok;
  e->updatePending = true;
  Event ev;
  ev.code = EventCode::DeferredUpdate;
  ev.view = v;
  ev.window = impl_->windowHandle(e->window);
  return post(std::move(ev));
}

void setWindowModality(QWidget& widget, Qt::WindowModality modality) {
  // Returning early spares a visible window a needless hide and show.
  if (widget.windowModality() == modality) return;
  // The window system takes a window's modality when it is mapped: a
  // window already shown is hidden and shown again, where it was.
  if (!widget.isVisible()) {
    widget.setWindowModality(modality);
    return;
  }
  const QPoint at = widget.pos();
  // Hides the widget itself and not through Session::hide, which would end the window's loops. No
  // Shown event follows from the show below either.
  widget.hide();
  widget.setWindowModality(modality);
  widget.move(at);
  widget.show();
}

Status Session::setModal(Window w, bool modal) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  setWindowModality(*e->widget, modal ? Qt::ApplicationModal : Qt::NonModal);
  return Status::Ok;
}

Status Session::runLoop(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  // One loop at a time per window, shared with runModal; a nested call for the same window is
  // refused.
  if (!e->loops.empty()) return Status::Busy;
  QEventLoop loop;
  // Registered before show, so a handler that starts a second loop on this window while it is
  // being shown gets Busy.
  e->loops.push_back(&loop);
  show(w);
  // Quitting a loop that has not started has no lasting effect. If a Shown handler hid the window,
  // exec would wait for a quit that had already passed, hence the check.
  if ((e = impl_->window(w)) && e->widget->isVisible()) loop.exec();
  // The loop lives on this stack frame, so its pointer must leave the entry before returning. The
  // entry is looked up again because the window may have been destroyed meanwhile.
  if ((e = impl_->window(w))) std::erase(e->loops, &loop);
  return Status::Ok;
}

Status Session::runModal(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  if (!e->loops.empty()) return Status::Busy;
  QEventLoop loop;
  e->loops.push_back(&loop);
  // Set before show, so a hidden window is already modal when it is mapped.
  setWindowModality(*e->widget, Qt::ApplicationModal);
  show(w);
  // The one window taking input goes on top: shown again, a window keeps
  // its old place in the stack, below the window that opened it.
  if ((e = impl_->window(w)) && e->widget->isVisible()) {
    e->widget->raise();
    e->widget->activateWindow();
  }
  // show's handlers may already have hidden or destroyed the window.
  if ((e = impl_->window(w)) && e->widget->isVisible()) loop.exec();
  if ((e = impl_->window(w))) {
    std::erase(e->loops, &loop);
    // Modality lasts only for the run; a window that outlives it is non-modal again.
    setWindowModality(*e->widget, Qt::NonModal);
  }
  return Status::Ok;
}

void Session::run() {
  QEventLoop loop;
  impl_->mainLoop = &loop;
  // endMainLoop may come before run, for instance from a handler during start-up. The flag then
  // makes run return at once.
  if (!impl_->mainEnded) loop.exec();
  impl_->mainLoop = nullptr;
  // Cleared so that a later run waits again.
  impl_->mainEnded = false;
}

void Session::endMainLoop() {
  impl_->mainEnded = true;
  if (impl_->mainLoop) impl_->mainLoop->quit();
}

QWidget* Session::widget(Window w) const {
  const Entry* e = impl_->window(w);
  return e ? e->widget.data() : nullptr;
}

QWidget* Session::widget(Control v) const {
  const Entry* e = impl_->view(v);
  return e ? e->widget.data() : nullptr;
}

std::vector<Window> Session::windows() const {
  std::vector<Window> out;
  // Windows awaiting teardown are left out, though their handles still resolve until then.
  for (std::uint32_t s = 1; s < impl_->entries.size(); ++s)
    if (impl_->entries[s].live && impl_->entries[s].isWindow && !impl_->entries[s].destroyPending)
      out.push_back(impl_->windowHandle(s));
  return out;
}

}  // namespace toolkit
