// The debugger-UI session's windowed side.
#include "ui/qzudshw.h"

#include <algorithm>

#include "common/env.h"
#include "exec/qzblo.h"
#include "toolkit/codes.h"
#include "toolkit/editor.h"
#include "toolkit/foreign.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzudshwf.h"
#include "ui/qzudsui.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace ui {

namespace ed = toolkit::editor;

namespace {

inline constexpr common::MsgCode kNoSource = common::msgcode("qzuds", 3);

std::map<const UiContext*, DebuggerUi*>& registry() {
  static std::map<const UiContext*, DebuggerUi*> r;
  return r;
}

}  // namespace

int iconMarginLine(const toolkit::Session& session, toolkit::Control editor, int x, int y) {
  ed::Area area = ed::Area::Outside;
  int line = 0;
  if (ed::hitTest(session, editor, x, y, area, line) != toolkit::Status::Ok || area != ed::Area::IconMargin)
    return 0;
  return line > 0 ? line : 0;
}

void caretToPointedLine(toolkit::Session& session, toolkit::Control editor, int x, int y) {
  ed::Area area = ed::Area::Outside;
  int line = 0;
  if (ed::hitTest(session, editor, x, y, area, line) != toolkit::Status::Ok || line < 1) return;
  ed::Attributes a;
  a.mask = ed::Selection;
  if (ed::get(session, editor, a) != toolkit::Status::Ok) return;
  const int first = std::min(a.selectionStart.line, a.selectionEnd.line);
  const int last = std::max(a.selectionStart.line, a.selectionEnd.line);
  if (a.selectionStart != a.selectionEnd && line >= first && line <= last) return;
  a.mask = ed::Caret;
  a.caret = {line, 0};
  ed::set(session, editor, a);
}

bool EditorMarks::setCaret(int line) {
  int count = 0;
  if (ed::lineCount(session_, editor_, count) != toolkit::Status::Ok || line < 1 || line > count) return false;
  ed::Attributes a;
  a.mask = ed::Caret;
  a.caret = {line, 0};
  return ed::set(session_, editor_, a) == toolkit::Status::Ok;
}

void EditorMarks::mark(int line, unsigned flags, bool on) {
  std::uint32_t now = 0;
  if (ed::lineIcons(session_, editor_, line, now) != toolkit::Status::Ok) return;
  ed::setLineIcons(session_, editor_, line, on ? now | flags : now & ~flags);
  // The editor of the stop comes to the front, over those of earlier stops.
  if (on && (flags & qz::kMarkCurrent)) session_.raise(session_.windowOf(editor_));
}

void EditorMarks::clearBreaks() {
  int count = 0;
  ed::lineCount(session_, editor_, count);
  for (int l = 1; l <= count; ++l) mark(l, qz::kMarkBreak | qz::kMarkBreakOff, false);
}

// A program-unit editor as the session marks it: lines of the shown text,
// the unit's leading text left out.
class DebuggerUi::Marks final : public EditorMarks {
 public:
  Marks(UiContext& ui, qz::qzppu& unit, std::string name)
      : EditorMarks(ui.session(), {}), ui_(ui), unit_(unit), name_(std::move(name)),
        editor_(std::make_unique<ProgramUnitEditor>(ui)) {
    editor_->open(unit);
    setControl(editor_->editorView());
  }
  ProgramUnitEditor& editor() const { return *editor_; }
  qz::qzppu& unit() const { return unit_; }
  const std::string& name() const { return name_; }

  int leadingBreaks() const override {
    qz::qzppuattrs a;
    a.words(qz::pa::kLeading);  // the text alone: a copy
    if (qz::qzppuget(ui_.env(), &unit_, a) || !a.leading.copy) return 0;
    return static_cast<int>(std::count(a.leading.copy->begin(), a.leading.copy->end(), '\n'));
  }

 private:
  UiContext& ui_;
  qz::qzppu& unit_;
  std::string name_;
  std::unique_ptr<ProgramUnitEditor> editor_;
};

DebuggerUi::DebuggerUi(UiContext& ui)
    : ui_(ui), ctx_{ui.env(), *this, nullptr}, frames_(std::make_unique<FrameWindows>(ui)) {
  registry()[&ui] = this;
}

DebuggerUi::~DebuggerUi() {
  registry().erase(&ui_);
  // The hosted frames leave their windows while the session can still
  // release them.
  if (session_) session_->openFrameWindows.clear();
  frames_.reset();
  if (session_) qz::qzudsdestroy(session_);
}

DebuggerUi* debuggerUiOf(const UiContext& ui) {
  auto it = registry().find(&ui);
  return it == registry().end() ? nullptr : it->second;
}

bool DebuggerUi::start(std::string& host, std::string& port) {
  if (!session_) {
    qz::qzudsdesc d;
    d.mask = 0x80;
    d.hostFrames = toolkit::foreign::available();
    session_ = qz::qzudscreate(ctx_, d);
    if (!session_) return false;
  }
  return qz::qzudslisten(*session_, host, port) == 0;
}

bool DebuggerUi::command(std::uint16_t id) {
  if (!session_) return false;
  qz::qzuds& s = *session_;
  const bool suspended = s.state == qz::qzudsstate::Suspended;
  switch (id) {
    case qz::kCmdAttach: qz::qzudsattach(s); return true;
    case qz::kCmdPause: qz::qzudspause(s); return true;
    case qz::kCmdStop: qz::qzudsstop(s); return true;
    case qz::kCmdGo: return suspended && (qz::qzudsgo(s), true);
    case qz::kCmdInto: return suspended && (qz::qzudsinto(s), true);
    case qz::kCmdOver: return suspended && (qz::qzudsover(s), true);
    case qz::kCmdOut: return suspended && (qz::qzudsout(s), true);
    default: break;
  }
  const std::optional<std::string_view> name = qz::qzudsid2name(id);
  if (!name) return false;
  if (qz::qzudspanebit(*name)) qz::qzudstoggle(s, *name);
  else qz::qzudsopen(s, *name);
  return true;
}

qz::qzudsloc DebuggerUi::locator(common::Env& env, qz::qzpcx& cx, qz::qzppu& unit, int line) {
  // The place as the debugger's own locations name it, so that a debug
  // server in another process finds the same unit.
  qz::qzudsloc l;
  l.line = line;
  std::unique_ptr<qz::qzblo> b = qz::qzblofromunit(env, cx, unit);
  if (!b) return l;
  l.kind = static_cast<std::int32_t>(b->kind);
  l.name = b->unitName.value_or("");
  l.moduleType = static_cast<std::int32_t>(b->unitType);
  l.moduleName = b->library.value_or("");
  l.storage = b->fileName.value_or("");
  l.owner = b->owner.value_or("");
  return l;
}

qz::qzudsloc DebuggerUi::storedLocator(std::string_view owner, std::string_view name, int line) {
  // As the debugger's own stored locations name a unit: the owner and the
  // name, the location kind of a stored unit.
  qz::qzudsloc l;
  l.kind = static_cast<std::int32_t>(qz::kQzbloStored);
  l.owner = owner;
  l.name = name;
  l.line = line;
  return l;
}

std::optional<qz::qzudsloc> DebuggerUi::locatorOf(ProgramUnitEditor& editor, int line) const {
  // The editor shows the unit without its leading text; the debugger counts
  // lines over the whole source.
  for (const auto& m : editors_)
    if (&m->editor() == &editor && session_) return locator(ui_.env(), ui_.cx(), m->unit(), line + m->leadingBreaks());
  return std::nullopt;
}

bool DebuggerUi::marks(toolkit::Control editor) const {
  if (!session_) return false;
  for (const auto& m : editors_)
    if (m->editor().editorView() == editor) return true;
  const bool attached = session_->state == qz::qzudsstate::Suspended || session_->state == qz::qzudsstate::Running;
  if (attached && ui_.opened)
    for (const auto& e : ui_.opened->stored)
      if (e->editorView() == editor) return true;
  return false;
}

common::MsgCode DebuggerUi::toggleBreak(ProgramUnitEditor& editor, int line) {
  const std::optional<qz::qzudsloc> loc = locatorOf(editor, line);
  if (!loc) return 0;
  bool set = false;
  return qz::qzudsbreak(*session_, *loc, set);
}

common::MsgCode DebuggerUi::runTo(ProgramUnitEditor& editor, int line) {
  if (!session_ || session_->state != qz::qzudsstate::Suspended) return 0;
  const std::optional<qz::qzudsloc> loc = locatorOf(editor, line);
  return loc ? qz::qzudsrunto(*session_, *loc) : 0;
}

common::MsgCode DebuggerUi::toggleBreak(StoredUnitEditor& editor, int line) {
  if (!session_ || !editor.hasUnit() || line < 1) return 0;
  bool set = false;
  if (common::MsgCode rc = qz::qzudsbreak(*session_, storedLocator(editor.owner(), editor.unitName(), line), set))
    return rc;
  // The line keeps its current-line mark and shows the breakpoint's.
  std::uint32_t now = 0;
  toolkit::Session& s = ui_.session();
  if (ed::lineIcons(s, editor.editorView(), line, now) != toolkit::Status::Ok) return 0;
  ed::setLineIcons(s, editor.editorView(), line, (now & qz::kMarkCurrent) | (set ? qz::kMarkBreak : 0u));
  return 0;
}

common::MsgCode DebuggerUi::runTo(StoredUnitEditor& editor, int line) {
  if (!session_ || session_->state != qz::qzudsstate::Suspended || !editor.hasUnit()) return 0;
  return qz::qzudsrunto(*session_, storedLocator(editor.owner(), editor.unitName(), line));
}

common::MsgCode DebuggerUi::markBreaks(StoredUnitEditor& editor) {
  if (!session_ || !editor.hasUnit()) return 0;
  EditorMarks& marks = editor.marks();
  marks.clearBreaks();
  return qz::qzudsdbreaks(*session_, storedLocator(editor.owner(), editor.unitName(), 0), marks);
}

ProgramUnitEditor* DebuggerUi::open(qz::qzppu& unit) {
  Marks* m = marksFor(unit, true);
  return m ? &m->editor() : nullptr;
}

ProgramUnitEditor* DebuggerUi::editorOf(const qz::qzppu& unit) const {
  for (const auto& m : editors_)
    if (&m->unit() == &unit) return &m->editor();
  return nullptr;
}

std::unique_ptr<qz::qzudssignal> DebuggerUi::createSignal(std::function<void()> handler) {
  return qzudsmakesignal(std::move(handler));
}

bool DebuggerUi::focusHasMenu() { return true; }

void DebuggerUi::setMenu(std::uint16_t id, toolkit::Window only) {
  toolkit::Session& s = ui_.session();
  const bool on = enabled_.count(id) ? enabled_[id] : true;
  const bool check = checked_.count(id) ? checked_[id] : false;
  if (only) {
    s.setMenuItem(only, static_cast<toolkit::Command>(id), on, check);
    return;
  }
  // Every window whose menus have the command; the others answer NotFound.
  for (toolkit::Window w : s.windows()) s.setMenuItem(w, static_cast<toolkit::Command>(id), on, check);
}

void DebuggerUi::enableMenuCommand(std::uint16_t id, bool on) {
  enabled_[id] = on;
  setMenu(id);
}

void DebuggerUi::setToolbarButton(std::uintptr_t, std::uint16_t id, bool on) { enableMenuCommand(id, on); }

void DebuggerUi::checkMenuCommand(std::uintptr_t, std::uint16_t id, bool on) {
  checked_[id] = on;
  setMenu(id);
}

std::uintptr_t DebuggerUi::focusWindow() { return 0; }

void DebuggerUi::activateApp() {
  toolkit::Session& s = ui_.session();
  if (toolkit::Control f = s.focusView()) s.raise(s.windowOf(f));
}

void DebuggerUi::nextChildWindow() {
  toolkit::Session& s = ui_.session();
  std::vector<toolkit::Window> shown;
  for (toolkit::Window w : s.windows())
    if (s.isShown(w)) shown.push_back(w);
  if (shown.empty()) return;
  const toolkit::Control f = s.focusView();
  const auto it = std::find(shown.begin(), shown.end(), f ? s.windowOf(f) : toolkit::Window{});
  s.raise(it == shown.end() || it + 1 == shown.end() ? shown.front() : *(it + 1));
}

void DebuggerUi::closeFocusWindow() {
  toolkit::Session& s = ui_.session();
  if (toolkit::Control f = s.focusView()) s.requestClose(s.windowOf(f));
}

// Opening a menu by its access key is the window system's own business
// here; a key sent by the Java side does nothing.
void DebuggerUi::accelerator(int) {}

void DebuggerUi::printErrors() { ui_.showErrors(); }

DebuggerUi::Marks* DebuggerUi::marksFor(qz::qzppu& unit, bool open) {
  for (const auto& m : editors_)
    if (&m->unit() == &unit) return m.get();
  if (!open) return nullptr;
  auto m = std::make_unique<Marks>(ui_, unit, qz::qzppugname(ui_.env(), ui_.cx(), unit).value_or(""));
  if (!m->editor().loaded()) return nullptr;
  editors_.push_back(std::move(m));
  return editors_.back().get();
}

qz::qzudseditor* DebuggerUi::editorFor(const qz::qzudsloc& loc, bool open) {
  // Stored objects live in the stored-unit editors: one already showing the
  // unit is used, none is opened from here (that could ask for a connection
  // in the middle of an event).
  if (loc.stored()) {
    if (StoredUnitEditor* shown = storedEditorOf(loc.owner, loc.name)) return &shown->marks();
    // A stop in the stored code of an attached program: the program sends
    // the source it holds, and the stop shows in a copy of it (no
    // connection of ours is asked for). Named OWNER.NAME, the copy's
    // editor is never taken for a client unit of the same name.
    const std::string key = loc.owner + "." + loc.name;
    for (const auto& m : editors_)
      if (m->name() == key) return m.get();
    if (!open || !session_) return nullptr;
    // A client unit of the same name here would be hidden by the copy.
    if (qz::qzppufind(ui_.env(), ui_.cx(), loc.name, qz::kQzppuAnyKind)) return nullptr;
    qz::qzppu* copy = copyFromProgram(loc);
    if (!copy) return nullptr;
    auto m = std::make_unique<Marks>(ui_, *copy, key);
    if (!m->editor().loaded()) return nullptr;
    editors_.push_back(std::move(m));
    return editors_.back().get();
  }
  for (const auto& m : editors_)
    if (m->name() == loc.name) return m.get();
  if (!open) return nullptr;
  // Executable parts first: a package's body before its specification.
  qz::qzppu* unit = qz::qzppufind(ui_.env(), ui_.cx(), loc.name, qz::kQzppuBodies | qz::kQzppuBlock);
  if (!unit) unit = qz::qzppufind(ui_.env(), ui_.cx(), loc.name, qz::kQzppuAnyKind);
  if (!unit && session_) {
    // The copy goes by the program's name for the unit (a block's copy gets
    // a name of its own here), so that the program's next word on that unit
    // (its current line cleared) finds this editor.
    if (qz::qzppu* copy = copyFromProgram(loc)) {
      auto m = std::make_unique<Marks>(ui_, *copy, loc.name);
      if (!m->editor().loaded()) return nullptr;
      editors_.push_back(std::move(m));
      return editors_.back().get();
    }
  }
  if (!unit) {
    if (std::find(missing_.begin(), missing_.end(), loc.name) == missing_.end()) {
      missing_.push_back(loc.name);
      ui_.env().errors().push(kNoSource, {loc.name});
    }
    return nullptr;
  }
  return marksFor(*unit, true);
}

qz::qzppu* DebuggerUi::copyFromProgram(const qz::qzudsloc& loc) {
  // A stop in a unit only the attached program holds: its source comes over
  // the link and a copy of it is made here to show the stop in.
  std::optional<std::string> text;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    if (qz::qzudssource(*session_, loc, text) != 0 || !text) return nullptr;
  }
  // The copy stays the program's: read-only (an edit would change nothing
  // there) and left out of the developer's own units (the lists, the quit
  // question).
  qz::qzppuattrs a;
  a.words(qz::pa::kSource | qz::pa::kSourceLength, qz::pb::kReadOnly);
  a.source.text = text->c_str();
  a.source.length = text->size();
  a.readOnly = 1;
  a.transient = true;
  qz::qzppu* copy = qz::qzppucreate(ui_.env(), ui_.cx(), a);
  if (copy) copies_.emplace_back(loc.name, copy);
  return copy;
}

void DebuggerUi::dropProgramCopies() {
  common::Env& env = ui_.env();
  common::ErrorFrame quiet(env.errors());
  for (const auto& [name, copy] : copies_) {
    // Only the copy itself: the user may have replaced it with a unit of
    // the same name since.
    if (qz::qzppufind(env, ui_.cx(), name, qz::kQzppuAnyKind) != copy &&
        qz::qzppufind(env, ui_.cx(), name, qz::kQzppuBodies | qz::kQzppuBlock) != copy)
      continue;
    std::erase_if(editors_, [copy = copy](const auto& m) { return &m->unit() == copy; });
    qz::qzppudestroy(env, copy);
  }
  copies_.clear();
  missing_.clear();
}

void DebuggerUi::refreshBreaks() {
  if (!session_) return;
  for (const auto& m : editors_) {
    m->clearBreaks();
    qz::qzudsdbreaks(*session_, locator(ui_.env(), ui_.cx(), m->unit(), m->leadingBreaks()), *m);
  }
  if (ui_.opened)
    for (const auto& e : ui_.opened->stored)
      if (marks(e->editorView())) markBreaks(*e);
}

StoredUnitEditor* DebuggerUi::storedEditorOf(std::string_view owner, std::string_view name) const {
  if (!ui_.opened) return nullptr;
  for (const auto& e : ui_.opened->stored)
    if (e->isOpen() && e->hasUnit() && e->owner() == owner && e->unitName() == name) return e.get();
  return nullptr;
}

std::uintptr_t DebuggerUi::openFrameWindow(const java::Ref& component, std::string_view title, bool dialog,
                                           bool modal, bool console,
                                           std::function<void(std::uintptr_t)> closeHook) {
  if (!session_) return 0;
  const std::uintptr_t w = frames_->open(*session_, component, title, dialog, modal, console, std::move(closeHook));
  // A pane's menu shows the debugger's commands as the other windows do.
  if (const toolkit::Window tw = frames_->windowOf(w)) {
    for (const auto& [id, on] : enabled_) setMenu(id, tw);
    for (const auto& [id, on] : checked_) setMenu(id, tw);
  }
  return w;
}

void DebuggerUi::closeFrameWindow(std::uintptr_t window) { frames_->close(window); }

}  // namespace ui
