// The debugger UI's frames hosted in windows of ours.
#include "ui/qzudshwf.h"

#include <algorithm>

#include "dialogs/qzumn.h"
#include "prefs/resource.h"
#include "toolkit/foreign.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"

namespace ui {

namespace {

using toolkit::EventCode;

std::uintptr_t pack(toolkit::Window w) { return (std::uintptr_t{w.slot} << 32) | w.generation; }
toolkit::Window unpack(std::uintptr_t v) {
  return {static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v & 0xFFFFFFFFu)};
}

}  // namespace

FrameWindows::~FrameWindows() {
  // The VM outlives the windows: each component leaves its embedded frame
  // before the window that holds it goes. A failed release only costs the
  // frame; the window goes anyway.
  while (!open_.empty()) {
    std::unique_ptr<qz::qzujw> w = std::move(open_.back());
    open_.pop_back();
    const std::uintptr_t window = w->window();
    if (w->close()) {
      ui_.env().errors().clear();
      destroyWindow(window);
    }
  }
}

std::vector<std::unique_ptr<qz::qzujw>>::iterator FrameWindows::find(std::uintptr_t window) {
  return std::find_if(open_.begin(), open_.end(), [window](const auto& w) { return w->window() == window; });
}

toolkit::Window FrameWindows::windowOf(std::uintptr_t window) const {
  for (const auto& w : open_)
    if (w->window() == window) return unpack(window);
  return {};
}

std::uintptr_t FrameWindows::open(qz::qzuds& session, const java::Ref& component, std::string_view title,
                                  bool dialog, bool modal, bool console,
                                  std::function<void(std::uintptr_t)> closeHook) {
  qz::qzujwdesc d;
  d.component = component;
  d.title = title;
  d.dialog = dialog;
  d.modal = modal;
  d.identity = console ? qz::kQzujwConsole : qz::kQzujwIdentity;
  d.closeHook = std::move(closeHook);
  std::unique_ptr<qz::qzujw> w = qz::qzujwopen(session, *this, d);
  if (!w) return 0;
  // The view may have been laid out larger than the component asked for
  // (a title or menu bar wider than it): the frame fills what it got.
  toolkit::Session& s = ui_.session();
  int width = 0, height = 0;
  if (toolkit::foreign::size(s, s.findView(unpack(w->window()), "frame"), width, height) == toolkit::Status::Ok)
    w->resized(width, height);
  open_.push_back(std::move(w));
  return open_.back()->window();
}

void FrameWindows::close(std::uintptr_t window) {
  auto it = find(window);
  if (it == open_.end()) return;
  if ((*it)->close()) {
    ui_.showErrors();
    return;
  }
  open_.erase(find(window));
}

std::uintptr_t FrameWindows::createWindow(const WindowSpec& spec, const java::Ref&) {
  toolkit::Session& s = ui_.session();
  // Panes get the main menu; dialogs have none. Neither is entered in the
  // window registry: the debugger session keeps them.
  const std::string_view layout = spec.dialog ? "qzujw_dialog" : "qzujw";
  prefs::LoadError error;
  const toolkit::Window w = s.instantiateWindow(ui_.layouts(), layout, error);
  if (!w) {
    ui_.env().errors().push(kUcxNoLayout, {layout, error.describe()});
    return 0;
  }
  if (!spec.title.empty()) s.setTitle(w, spec.title);
  toolkit::foreign::setDialog(s, w, spec.dialog, spec.modal);
  const toolkit::Control view = s.findView(w, "frame");
  if (spec.width > 0 && spec.height > 0) toolkit::foreign::setPreferredSize(s, view, spec.width, spec.height);
  s.addWindowHandler(w, [this](toolkit::Session&, toolkit::Event& e) { handle(e); }, toolkit::Coverage::Descendants);
  if (ui_.pushStatus(s.show(w))) {
    s.removeHandlers(w);
    s.destroy(w);
    return 0;
  }
  return pack(w);
}

std::uint64_t FrameWindows::hostId(std::uintptr_t window) {
  toolkit::Session& s = ui_.session();
  std::uint64_t id = 0;
  if (toolkit::foreign::nativeId(s, s.findView(unpack(window), "frame"), id) != toolkit::Status::Ok) return 0;
  return id;
}

void FrameWindows::destroyWindow(std::uintptr_t window) {
  toolkit::Session& s = ui_.session();
  const toolkit::Window w = unpack(window);
  // Its record goes with the close that destroys it, not with an event.
  s.removeHandlers(w);
  if (toolkit::Status st = s.destroy(w); st != toolkit::Status::Ok && st != toolkit::Status::StaleHandle)
    ui_.pushStatus(st);
}

void FrameWindows::help(common::MsgCode) { ui_.help("qzujw"); }

common::MsgCode FrameWindows::menuCommand(std::uint16_t id, std::uintptr_t) {
  // A pane's menu is the main window's: its commands do what they do there
  // (the debugger's among them), and the main window shows what fails.
  toolkit::Session& s = ui_.session();
  for (const toolkit::Window w : s.windows()) {
    std::string name;
    if (s.name(w, name) != toolkit::Status::Ok || name != "qzuow") continue;
    toolkit::Event e;
    e.code = EventCode::MenuCommand;
    e.window = w;
    e.word2 = id;
    s.send(e);
    return 0;
  }
  if (DebuggerUi* d = debuggerUiOf(ui_); d && d->command(id)) return 0;
  return dialogs::dispatch(ui_, id);
}

void FrameWindows::handle(toolkit::Event& e) {
  const std::uintptr_t window = pack(e.window);
  auto it = find(window);
  if (it == open_.end()) return;
  qz::qzujw& w = **it;
  switch (e.code) {
    case EventCode::MenuCommand: w.menu(static_cast<std::uint16_t>(e.word2)); break;
    case EventCode::Activated: w.activated(true); break;
    case EventCode::Deactivated: w.activated(false); break;
    case EventCode::Resized: w.resized(e.word2, e.word3); break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest: w.closeBox(); break;
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      // Destroyed by someone else (the toolkit going): the component is
      // released all the same.
      if (w.close()) ui_.env().errors().clear();
      break;
    default: return;
  }
  // A window closed from here (a close box without a close hook, the
  // toolkit going) takes its record along.
  std::erase_if(open_, [](const auto& r) { return !r->window(); });
}

}  // namespace ui
