// Library commands and the attach, open and save dialogs.
#include "dialogs/qzuad.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "common/observers.h"
#include "dialogs/qzudd.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "interp/qziin.h"
#include "prefs/resource.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzpal.h"
#include "units/qzpns.h"
#include "units/qzpol.h"

namespace dialogs {

namespace tc = toolkit::controls;
namespace {

// Turns the choices made in the attach, open and save dialogs into command lines and hands them to
// the interpreter. A dialog's accept() fills a LibraryRequest from its controls,
// formatLibraryCommand() writes the line, runWatching() executes it, and the window closes only
// when that succeeded. The namespace and library a dialog points at may go away while it is up, so
// observers clear those pointers and keep a name for the message. attach() and run() show a dialog
// modally and return the object announced on the context's observer list meanwhile.
constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }
constexpr std::uint32_t kNewAttached = 0x4;
constexpr std::uint32_t kNewOpen = 0x10000;

// The data pointer is the address of the caller's result variable and also the key under which the
// registration is removed. If several events arrive, the last sender wins.
common::MsgCode keepSender(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  *static_cast<void**>(data) = sender;
  return 0;
}

// Runs a line while watching for the library it announces.
common::MsgCode runWatching(ui::UiContext& ui, std::string_view line, std::uint32_t event, void** created) {
  qz::qzpcx& cx = ui.cx();
  // Its address goes into the observer list, so the registration has to be removed before this
  // function returns.
  void* made = nullptr;
  if (created) {
    if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
    cx.observers->add(event, &keepSender, &made);
  }
  const int answer = ui::interpretCommand(ui, line);
  // The command may have ended the session's windows (QUIT); the context lives.
  if (created) cx.observers->remove(&made);
  // A failure that left no recorded error still answers 1, so that callers testing for non-zero
  // don't take it for success.
  if (answer == qz::kQziinFailed) return ui.env().errors().last() ? ui.env().errors().last() : 1;
  // The caller's variable stays untouched when nothing was announced, so it should be set to null
  // beforehand.
  if (created && made) *created = made;
  return 0;
}

std::string lower(std::string s) {
  // Taking the character as unsigned matters: tolower() is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string sText(ui::UiContext& ui, std::string_view module, int n) {
  common::ErrorFrame quiet(ui.env().errors());
  std::string t;
  // The result code is not used; callers take an empty string as "no text" and leave the window's
  // own wording in place.
  qz::qzpstfind(ui.env(), ui.cx(), 0, common::msgcode(module, static_cast<unsigned>(n)), t, 79);
  return t;
}

}  // namespace

common::MsgCode formatLibraryCommand(ui::UiContext& ui, const LibraryRequest& r, std::string& line, std::size_t room) {
  if (r.name.empty()) {
    ui.env().errors().push(kAdNoName);
    return kAdNoName;
  }
  using C = LibraryRequest::Command;
  std::vector<ui::CommandOption> opts;
  common::MsgCode verb = common::msgcode(r.command == C::Attach ? "qzcat" : r.command == C::Save ? "qzcsa" : "qzcop", 1);
  // Save names two things: keyword 22 carries the path of the library being saved, empty without a
  // library or namespace, and 97 the name to save under. The other commands put the typed name in
  // 22.
  if (r.command == C::Save) {
    const std::string path = r.library && r.library->ns ? qz::qzpnspath(ui.env(), *r.library->ns) : std::string();
    // A namespace path comes with its parts already quoted where needed.
    opts.push_back({kw(22), {path}, !path.empty()});
    opts.push_back({kw(97), {ui::typedArgument(r.name)}, true});
  } else {
    opts.push_back({kw(22), {ui::typedArgument(r.name)}, true});
  }
  // Three states: unset adds no keyword, true adds 15 and false adds 73. An attach with database
  // true, after true and neighbour B gives 22, 15, 3 with B, in that order.
  if (r.database) opts.push_back({kw(*r.database ? 15 : 73), {}});
  if (!r.namespacePath.empty()) opts.push_back({kw(93), {r.namespacePath}, true});
  // Unset leaves the position out. Without a neighbour, true gives 105 and false 104; with one,
  // true gives 3 and false 5. The attach dialog sets this to false when it has no neighbour, so it
  // sends 104.
  if (r.after) {
    if (r.neighbour.empty()) opts.push_back({kw(*r.after ? 105 : 104), {}});
    else opts.push_back({kw(*r.after ? 3 : 5), {r.neighbour}});
  }
  if (r.noConfirm) opts.push_back({kw(76), {}});
  return ui::formatCommand(ui, verb, opts, line, room);
}

common::MsgCode runLibraryCommand(ui::UiContext& ui, const LibraryRequest& r, void** created) {
  std::string line;
  if (common::MsgCode rc = formatLibraryCommand(ui, r, line)) return rc;
  return runWatching(ui, line, r.command == LibraryRequest::Command::Attach ? kNewAttached : kNewOpen, created);
}

// --- The storage radios.

void LibraryDialog::prepareStorage(bool save) {
  // Each showing starts in the name field, whatever had the focus last time:
  // what the user types first is the name.
  if (toolkit::Control c = control(kName)) tc::focusSelect(session(), c);
  ui::UiContext& u = owner();
  const bool connected = qz::qzpocisconnected(u.env(), u.cx(), 0) != 0;
  toolkit::Session& s = session();
  for (int i : {kDatabase, kEither})
    if (toolkit::Control c = control(i)) s.setSensitive(c, connected);
  // Without a connection files are the only choice, whatever the default storage says.
  if (!connected) {
    setChecked(kFiles, true);
    setChecked(kDatabase, false);
    setChecked(kEither, false);
    return;
  }
  // 1 stands for files, 2 for the database and 0 for either. A save needs one definite place, so 0
  // becomes files there: the first two calls clear both radios and the last branch checks files.
  const int k = u.defaultStorage;
  setChecked(kFiles, k == 1);
  setChecked(kDatabase, k == 2);
  if (!save || k != 0) setChecked(kEither, k == 0);
  else setChecked(kFiles, true);
}

LibraryDialog::~LibraryDialog() { watchNamespace(nullptr); }

void LibraryDialog::freed() { watchNamespace(nullptr); }

void LibraryDialog::watchNamespace(qz::qzpns* ns) {
  // Cleared even when the namespace is unchanged, so that a loss noted during an earlier showing
  // does not refuse this one.
  goneNamespace_.clear();
  if (ns_ == ns) return;
  if (ns_) ns_->observers.remove(this);
  ns_ = ns;
  if (ns_) ns_->observers.add(qz::kQzpnsEvDestroy, &onNamespace, this);
}

common::MsgCode LibraryDialog::onNamespace(common::Env& env, void* data, std::uint32_t, void* sender, void*) {
  auto* d = static_cast<LibraryDialog*>(data);
  if (sender != d->ns_) return 0;
  // The path is read while the object can still be asked for it. Once ns_ is null, this string is
  // the only sign that a namespace had been given.
  d->goneNamespace_ = qz::qzpnspath(env, *d->ns_);
  d->ns_->observers.remove(d);
  d->ns_ = nullptr;
  return 0;
}

common::MsgCode LibraryDialog::namespaceGone() {
  if (goneNamespace_.empty()) return 0;
  return fail(4, {goneNamespace_});
}

std::optional<bool> LibraryDialog::storage() const {
  // No value means either place. A dialog without that radio, or with it unchecked, is decided by
  // the database radio alone.
  if (control(kEither) && checked(kEither)) return std::nullopt;
  return checked(kDatabase);
}

void LibraryDialog::button(int index) {
  if (index == kBrowse) browse();
  else if (index == kHelp) owner().help(helpTopic());
}

common::MsgCode LibraryDialog::browse() {
  // The file dialog also serves the "either" choice; only the database radio leads to the chooser
  // of stored names.
  if (!checked(kDatabase)) {
    std::string path;
    // The dialog's name comes from the module, so attach asks for "qzual_filedlg" and open or save
    // for "qzuol_filedlg".
    const toolkit::Status st = owner().runFileDialog(std::string(info().name) + "_filedlg", path);
    // Back to the name, whatever the file dialog answered: Return then
    // presses OK, not Browse again.
    if (toolkit::Control c = control(kName)) tc::focusSelect(session(), c);
    // Cancelling is no error: the name field keeps its text.
    if (st == toolkit::Status::Cancelled) return 0;
    if (st != toolkit::Status::Ok) return owner().env().errors().last();
    setText(kName, path);
    if (toolkit::Control c = control(kName)) tc::focusSelect(session(), c);
    return 0;
  }
  std::string chosen;
  const common::MsgCode rc = Chooser::choose(owner(), Chooser::Kind::Select, {}, chosen);
  // A stored name that is no plain upper-case word goes in quotes, as it
  // would be typed, so that the command names it exactly.
  if (!rc && !chosen.empty()) setText(kName, ui::quoteArgument(chosen));
  if (toolkit::Control c = control(kName)) tc::focusSelect(session(), c);
  return rc;
}

// --- Attach.

const ModuleInfo AttachDialog::kInfo{"qzual", 10, kOk, kCancel, -1};

AttachDialog* AttachDialog::open(ui::UiContext& ui, qz::qzpns* ns, qz::qzpal* after) {
  auto* d = instantiateModule<AttachDialog>(ui);
  if (!d) return nullptr;
  d->watchNamespace(ns);
  // The window may be a reused one, so the neighbour of an earlier call is dropped first.
  d->after_.reset();
  if (after) {
    // The name as the scanner holds it keeps a quote inside doubled; the
    // command line doubles it again, so it is taken back to one here.
    std::string name;
    const std::string& held = after->name();
    // A pair of quotes is copied once and its second half skipped: A""B becomes A"B. A single
    // quote is kept as it is.
    for (std::size_t i = 0; i < held.size(); ++i) {
      name += held[i];
      if (held[i] == '"' && i + 1 < held.size() && held[i + 1] == '"') ++i;
    }
    d->after_ = std::move(name);
  }
  return d->show() ? nullptr : d;
}

qz::qzpal* AttachDialog::attach(ui::UiContext& ui, qz::qzpns* ns, qz::qzpal* after) {
  AttachDialog* d = open(ui, ns, after);
  if (!d) return nullptr;
  qz::qzpcx& cx = ui.cx();
  if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
  void* made = nullptr;
  // Registered around the whole modal run, because accept() passes no result variable of its own.
  // The answer stays null if the user cancels.
  cx.observers->add(kNewAttached, &keepSender, &made);
  // Holds the dialog alive until the modal loop has returned, even if the window is given up
  // meanwhile.
  const std::shared_ptr<Dialog> keep = d->shared_from_this();
  d->runModal();
  cx.observers->remove(&made);
  return static_cast<qz::qzpal*>(made);
}

common::MsgCode AttachDialog::accept() {
  // The command run below may end the session's windows, this one included; the reference keeps
  // the object valid up to close().
  const std::shared_ptr<Dialog> self = shared_from_this();
  LibraryRequest r;
  r.command = LibraryRequest::Command::Attach;
  r.name = text(kName);
  if (r.name.empty()) return fail(2);
  // Has to come before the request is filled: a destroyed namespace leaves ns_ null, and the
  // command would then silently run without its path.
  if (common::MsgCode rc = namespaceGone()) return rc;
  r.database = storage();
  if (ns_) r.namespacePath = qz::qzpnspath(owner().env(), *ns_);
  r.after = after_.has_value();
  if (after_) r.neighbour = *after_;
  std::string line;
  // Any error returns before close(), so the dialog stays up with the user's entries. This line is
  // limited to a room of 512.
  if (common::MsgCode rc = formatLibraryCommand(owner(), r, line, 512)) return rc;
  if (common::MsgCode rc = runWatching(owner(), line, kNewAttached, nullptr)) return rc;
  return close();
}

// --- Open and save.

const ModuleInfo OpenSaveDialog::kInfo{"qzuol", 10, kOk, kCancel, -1};

OpenSaveDialog* OpenSaveDialog::open(ui::UiContext& ui, qz::qzpns* ns, qz::qzpol* library) {
  auto* d = instantiateModule<OpenSaveDialog>(ui);
  if (!d) return nullptr;
  // A reused window takes the mode the caller gives, never the last one.
  if (d->isOpen() && (d->ns_ != ns || d->library_ != library || d->saving_ != (library != nullptr))) d->close();
  d->watchNamespace(ns);
  // Sets the library and the mode that prepare() reads, so it comes before show().
  d->hold(library);
  return d->show() ? nullptr : d;
}

qz::qzpol* OpenSaveDialog::run(ui::UiContext& ui, qz::qzpns* ns, qz::qzpol* library) {
  OpenSaveDialog* d = open(ui, ns, library);
  if (!d) return nullptr;
  qz::qzpcx& cx = ui.cx();
  if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
  void* made = nullptr;
  cx.observers->add(kNewOpen, &keepSender, &made);
  // As in attach(), the dialog must outlive its modal loop, and the observer is removed before the
  // local it writes to goes out of scope.
  const std::shared_ptr<Dialog> keep = d->shared_from_this();
  d->runModal();
  cx.observers->remove(&made);
  return static_cast<qz::qzpol*>(made);
}

void OpenSaveDialog::hold(qz::qzpol* library) {
  qz::qzpcx& cx = owner().cx();
  // Removing first keeps a reused dialog from being registered twice, and ends the watch when the
  // new library is null.
  if (cx.observers) cx.observers->remove(this);
  library_ = library;
  // Mode and name are stored apart from the pointer. When the library closes, library_ turns null
  // but the dialog still knows that it was saving, and what.
  saving_ = library != nullptr;
  libraryName_ = library ? library->name() : std::string();
  if (!library) return;
  if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
  cx.observers->add(qz::kQzpolEvClosing, &onLibrary, this);
}

common::MsgCode OpenSaveDialog::onLibrary(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto* d = static_cast<OpenSaveDialog*>(data);
  // The list belongs to the context, so other libraries closing arrive here too; only the held one
  // counts.
  if (sender == d->library_) d->library_ = nullptr;
  return 0;
}

OpenSaveDialog::~OpenSaveDialog() {
  // The list is made on demand and may not exist. A registration left behind would call into a
  // destroyed dialog.
  if (owner().cx().observers) owner().cx().observers->remove(this);
}

void OpenSaveDialog::freed() {
  LibraryDialog::freed();
  if (owner().cx().observers) owner().cx().observers->remove(this);
  library_ = nullptr;
}

void OpenSaveDialog::prepare() {
  ui::UiContext& u = owner();
  setText(kName, library_ ? lower(library_->name()) : std::string());
  const std::string title = sText(u, "qzuol", saving() ? 2 : 1);
  if (!title.empty()) session().setTitle(window(), title);
  // The name field's own label: its "&" marks the field's mnemonic.
  const std::string label = sText(u, "qzuol", saving() ? 4 : 3);
  if (!label.empty()) setText(kNameLabel, label);
  // Saving hides the "either" radio, since a library is written to one place.
  if (toolkit::Control c = control(kEither)) session().setViewShown(c, !saving());
  prepareStorage(saving());
}

common::MsgCode OpenSaveDialog::accept() {
  const std::shared_ptr<Dialog> self = shared_from_this();
  LibraryRequest r;
  r.command = saving() ? LibraryRequest::Command::Save : LibraryRequest::Command::Open;
  r.name = text(kName);
  if (r.name.empty()) return fail(2);
  // The library went while the dialog was up: nothing is left to save.
  if (saving() && !library_) return fail(3, {libraryName_});
  if (common::MsgCode rc = namespaceGone()) return rc;
  r.library = library_;
  r.database = storage();
  // A save always states its storage: no value is turned into false, which sends keyword 73.
  if (saving() && !r.database) r.database = false;
  if (ns_) r.namespacePath = qz::qzpnspath(owner().env(), *ns_);
  std::string line;
  if (common::MsgCode rc = formatLibraryCommand(owner(), r, line)) return rc;
  if (common::MsgCode rc = runWatching(owner(), line, kNewOpen, nullptr)) return rc;
  return close();
}

}  // namespace dialogs
