// The dialog module protocol: load, find, instantiate, open, show, close,
// destroy and the event procedure shared by every window module.
#include "dialogs/qzuwn.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

#include "common/env.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzusu.h"

namespace dialogs {

namespace tc = toolkit::controls;

Dialog::Dialog(ui::UiContext& owner, const ModuleInfo& info) : owner_(owner), info_(info) {}
Dialog::~Dialog() = default;

toolkit::Session& Dialog::session() const { return owner_.session(); }
common::MsgCode Dialog::identity() const { return common::msgcode(info_.name, 0); }

toolkit::Control Dialog::control(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= controls_.size()) return {};
  return controls_[static_cast<std::size_t>(index)];
}

common::MsgCode Dialog::set(const Descriptor& d) {
  if (d.mask & kHook) hook_ = d.hook;
  if (d.mask & kUser) user_ = d.user;
  return 0;
}

void Dialog::get(Descriptor& d) const {
  if (d.mask & kHook) d.hook = hook_;
  if (d.mask & kUser) d.user = user_;
  if (!info_.answersOwnerOpen) return;
  if (d.mask & kOwner) d.owner = &owner_;
  if (d.mask & kOpen) d.open = open_;
}

common::MsgCode Dialog::show() {
  if (!open_) {
    // Shown again, the window starts as new: the focus goes to its first
    // field as at the first showing, not to the control used last time
    // (prepare may still put it elsewhere).
    if (QWidget* top = session().widget(window_))
      if (QWidget* f = top->focusWidget()) f->clearFocus();
    prepare();
    open_ = true;
    if (common::MsgCode rc = status(session().show(window_))) return rc;
    owner_.toFront(window_);
    return 0;
  }
  prepareOpen();
  return status(session().raise(window_));
}

common::MsgCode Dialog::close() {
  if (!open_) return 0;
  open_ = false;
  if (common::MsgCode rc = status(session().hide(window_))) return rc;
  // Last: the registry may let closed windows beyond its cache go (this
  // one too, with a cache of none); the caller holds the record.
  std::shared_ptr<Dialog> self = shared_from_this();
  return owner_.closed(window_);
}

common::MsgCode Dialog::destroy() {
  // Keeps the record alive through the events the destroy sends.
  std::shared_ptr<Dialog> self = shared_from_this();
  if (freed_) return 0;
  session().requestClose(window_);
  if (open_) return 0;
  return status(session().destroy(window_));
}

common::MsgCode Dialog::runModal() {
  // Modal before the window appears: the window system reads it then.
  if (common::MsgCode rc = status(session().setModal(window_, true))) return rc;
  if (common::MsgCode rc = show()) return rc;
  std::shared_ptr<Dialog> self = shared_from_this();
  const toolkit::Status st = session().runModal(window_);
  // The loop also ends when the window goes; a hidden window is closed.
  if (!freed_ && !session().isShown(window_)) open_ = false;
  return status(st == toolkit::Status::StaleHandle ? toolkit::Status::Ok : st);
}

std::string Dialog::text(int index) const {
  std::string out;
  if (toolkit::Control c = control(index)) tc::text(session(), c, out);
  return out;
}

void Dialog::setText(int index, std::string_view text) {
  if (toolkit::Control c = control(index)) tc::setText(session(), c, text);
}

bool Dialog::checked(int index) const {
  bool on = false;
  if (toolkit::Control c = control(index)) tc::checked(session(), c, on);
  return on;
}

void Dialog::setChecked(int index, bool on) {
  if (toolkit::Control c = control(index)) tc::setChecked(session(), c, on);
}

common::MsgCode Dialog::status(toolkit::Status st) { return owner_.pushStatus(st); }

common::MsgCode Dialog::fail(int number, std::initializer_list<std::string_view> args) {
  const common::MsgCode code = common::msgcode(info_.name, static_cast<unsigned>(number));
  owner_.env().errors().push(code, args);
  return code;
}

void Dialog::released() {
  if (freed_) return;
  freed_ = true;
  open_ = false;
  freed();
  owner_.forget(window_);
  // Last: this may drop the final reference but for the caller's.
  std::erase_if(owner_.dialogRecords, [this](const std::shared_ptr<Dialog>& r) { return r.get() == this; });
}

common::MsgCode Dialog::attach(toolkit::Window w, std::string resource, bool modal) {
  window_ = w;
  resource_ = std::move(resource);
  modal_ = modal;
  toolkit::Session& s = session();
  for (int i = 0; i < info_.controls; ++i)
    controls_.push_back(s.findView(w, std::string(info_.name) + "v" + std::to_string(i)));
  // The controls a host suppressed for this module go before first use.
  ui::qzusuwnsuppress(owner_, identity(), controls_);
  std::weak_ptr<Dialog> weak = weak_from_this();
  return status(s.addWindowHandler(
      w,
      [weak](toolkit::Session& ss, toolkit::Event& e) {
        if (std::shared_ptr<Dialog> d = weak.lock()) d->event(ss, e);
      },
      toolkit::Coverage::Descendants));
}

bool Dialog::dialogKey(toolkit::Event& e) {
  const int key = e.word2;
  const auto mods = Qt::KeyboardModifiers::fromInt(e.word3) & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier) return false;
  QWidget* top = session().widget(window_);
  if (key == Qt::Key_Escape) {
    // Escape is Cancel; a dialog without one closes as its close box does.
    if (info_.cancel >= 0 && !enabled(control(info_.cancel))) return true;
    cancel();
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Enter in a list opens its row: the list's own answer, not OK.
  // The window's own focus child: the key came to this window.
  QWidget* focus = top ? top->focusWidget() : nullptr;
  if (qobject_cast<QAbstractItemView*>(focus)) return true;
  // Enter on a push button presses that button; anywhere else, a check box
  // or radio button included (Space toggles those), it is OK.
  if (auto* b = qobject_cast<QPushButton*>(focus)) {
    if (b->isEnabled()) b->click();
    return true;
  }
  // The layout's default button (a window may move it), else OK.
  if (top)
    for (QPushButton* b : top->findChildren<QPushButton*>())
      if (b->isDefault() && b->isVisibleTo(top)) {
        if (b->isEnabled()) b->click();
        return true;
      }
  if (info_.ok < 0) return false;
  if (enabled(control(info_.ok))) accept();
  return true;
}

bool Dialog::enabled(toolkit::Control c) const {
  QWidget* w = session().widget(c);
  return w && w->isEnabled() && w->isVisibleTo(session().widget(window_));
}

void Dialog::event(toolkit::Session& s, toolkit::Event& e) {
  if (freed_) return;
  std::shared_ptr<Dialog> self = shared_from_this();
  if (hook_) hook_(s, e);
  if (owner_.swallowNextEvent) {
    owner_.swallowNextEvent = false;
    return;
  }
  using toolkit::EventCode;
  switch (e.code) {
    case EventCode::Button: {
      const auto it = std::find(controls_.begin(), controls_.end(), e.view);
      const int index = it == controls_.end() || !e.view ? -1 : static_cast<int>(it - controls_.begin());
      // A button outside the numbered controls is the module's own.
      if (index < 0) {
        if (e.view) other(e);
        break;
      }
      if (index == info_.ok) accept();
      else if (index == info_.cancel) cancel();
      else if (index == info_.help) owner_.help(info_.name);
      else button(index);
      break;
    }
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      if (open_) cancel();
      // A dialog that stays open (its cancel refused) keeps the window.
      if (open_) e.done = 1;
      break;
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      released();
      return;
    case EventCode::Key:
      // Keys no control took: the module first, then Enter and Escape.
      other(e);
      if (!e.done && !freed_ && dialogKey(e)) e.done = 1;
      break;
    default:
      other(e);
      break;
  }
  if (info_.printsErrors) owner_.showErrors();
}

Dialog* find(ui::UiContext& ui, std::string_view resource) {
  for (const std::shared_ptr<Dialog>& r : ui.dialogRecords)
    if (r->resource() == resource) return r.get();
  return nullptr;
}

namespace {

// Registers a new record for a loaded window.
Dialog* adopt(ui::UiContext& ui, toolkit::Window w, std::string_view resource, Factory make, const Descriptor* d,
              bool modal) {
  if (!w) return nullptr;
  std::shared_ptr<Dialog> r = make(ui);
  ui.dialogRecords.push_back(r);
  if (r->attach(w, std::string(resource), modal)) {
    r->released();
    ui.session().removeHandlers(w);
    ui.pushStatus(ui.session().destroy(w));
    return nullptr;
  }
  if (d) r->set(*d);
  return r.get();
}

}  // namespace

Dialog* load(ui::UiContext& ui, std::string_view resource, Factory make, const Descriptor* d, bool modal) {
  return adopt(ui, ui.load(resource), resource, make, d, modal);
}

Dialog* loadFrom(ui::UiContext& ui, const prefs::ResourceFile& file, std::string_view resource, Factory make,
                 const Descriptor* d) {
  return adopt(ui, ui.load(resource, file), resource, make, d, false);
}

Dialog* instantiate(ui::UiContext& ui, std::string_view resource, Factory make, const Descriptor& d, bool modal) {
  if (Dialog* r = find(ui, resource)) {
    r->set(d);
    return r;
  }
  return load(ui, resource, make, &d, modal);
}

Dialog* open(ui::UiContext& ui, std::string_view resource, Factory make, const Descriptor& d, bool modal) {
  Dialog* r = instantiate(ui, resource, make, d, modal);
  if (!r || r->show()) return nullptr;
  return r;
}

void destroyAll(ui::UiContext& ui) {
  const std::vector<std::shared_ptr<Dialog>> all = ui.dialogRecords;
  for (const std::shared_ptr<Dialog>& r : all) {
    r->close();
    ui.session().removeHandlers(r->window());
    ui.session().destroy(r->window());
    r->released();
  }
}

}  // namespace dialogs
