// The database library choosers, the library actions and the access dialog.
#include "dialogs/qzudd.h"

#include <QListWidget>
#include <QWidget>

#include <algorithm>

#include "common/env.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qziin.h"
#include "store/store.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzpliat.h"
#include "units/qzplidb.h"
#include "units/qzpliitem.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;
// Lets the user pick a library stored in the database and runs an interpreter command on it, or
// opens a dialog that collects grants and revokes. The remove, rename and grant actions check the
// connection, then run Chooser modally; an empty name coming back means it was cancelled.
// AccessDialog edits a sorted list of grantees and a log of changes in memory, and no grant or
// revoke runs until accept plays that log through the access function. For libraries that function
// builds a command and hands it to run, which turns an interpreter failure into a message code.
constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

std::string_view resourceOf(Chooser::Kind k) {
  switch (k) {
    case Chooser::Kind::Rename: return "qzudd_rename";
    case Chooser::Kind::Remove: return "qzudd_remove";
    case Chooser::Kind::Grant: return "qzudd_grant";
    default: return "qzudd_select";
  }
}

bool connected(ui::UiContext& ui) { return qz::qzpocisconnected(ui.env(), ui.cx(), 0) != 0; }

common::MsgCode run(ui::UiContext& ui, common::MsgCode verb, std::span<const ui::CommandOption> opts) {
  // Callers treat 0 as success, so a failure that left no error on record is reported as 1.
  if (ui::runCommand(ui, verb, opts) == qz::kQziinFailed) return ui.env().errors().last() ? ui.env().errors().last() : 1;
  return 0;
}

}  // namespace

// --- Chooser.

const ModuleInfo Chooser::kInfo{"qzudd", 9, kOk, kCancel, kHelp};

// The chooser's windows differ in which controls they have, so the code asks for a control instead
// of testing the kind. isVisibleTo tells whether the control would show along with its window,
// which holds even while the window itself is hidden.
bool Chooser::present(int index) const {
  QWidget* w = session().widget(control(index));
  return w && w->isVisibleTo(session().widget(window()));
}

common::MsgCode Chooser::choose(ui::UiContext& ui, Kind kind, std::string_view initial, std::string& chosen,
                                std::string* second, NameList list) {
  chosen.clear();
  if (second) second->clear();
  const std::string_view resource = resourceOf(kind);
  auto* c = static_cast<Chooser*>(instantiate(ui, resource, &make<Chooser>, {}));
  if (!c) return ui.env().errors().last();
  // The fields and accepted_ are read after the modal run has closed the window, so this reference
  // keeps the dialog alive until then.
  const std::shared_ptr<Dialog> keep = c->shared_from_this();
  c->list_ = list ? std::move(list) : NameList([&ui] { return databaseLibraries(ui); });
  c->accepted_ = false;
  // The field holds a name as the prompt would take it: a stored name that
  // is no plain upper-case word goes in quotes, so it comes back exact.
  c->setText(kName, initial.empty() ? std::string() : ui::quoteArgument(initial));
  c->setText(kSecond, "");
  if (common::MsgCode rc = c->fill()) return rc;
  if (common::MsgCode rc = c->runModal()) return rc;
  // Cancelling is not an error: the result is 0 and chosen stays empty, which is what the callers
  // test.
  if (!c->accepted_) return 0;
  chosen = c->chosenName();
  if (second && c->present(kSecond)) *second = c->text(kSecond);
  return 0;
}

common::MsgCode Chooser::fill() {
  if (!list_) return 0;
  std::optional<std::vector<std::string>> names = list_();
  // No value means the names could not be read and gives an error; an empty vector is a valid
  // answer and shows an empty list.
  if (!names) return owner().env().errors().last();
  return status(tc::setItems(session(), control(kList), *names));
}

std::string Chooser::chosenName() const {
  // Where there is a name field, its text decides and the list only helps to fill it. Without one
  // the first selected row is the name, and no selection gives an empty string, which accept
  // refuses.
  if (present(kName)) return ui::typedName(text(kName));
  std::vector<int> rows;
  std::vector<std::string> items;
  tc::selected(session(), control(kList), rows);
  tc::items(session(), control(kList), items);
  return rows.empty() ? std::string() : items[static_cast<std::size_t>(rows.front())];
}

common::MsgCode Chooser::accept() {
  if (chosenName().empty()) return fail(2);
  if (present(kSecond) && text(kSecond).empty()) return fail(3);
  accepted_ = true;
  return close();
}

common::MsgCode Chooser::cancel() {
  accepted_ = false;
  return close();
}

void Chooser::button(int index) {
  if (index == kRefill) fill();
}

void Chooser::other(toolkit::Event& e) {
  using toolkit::EventCode;
  if ((e.code != EventCode::ListSelection && e.code != EventCode::ListActivated) || e.view != control(kList)) return;
  std::vector<int> rows;
  std::vector<std::string> items;
  tc::selected(session(), control(kList), rows);
  tc::items(session(), control(kList), items);
  // An activated row is the list's current one (the event carries none).
  auto* list = qobject_cast<QListWidget*>(session().widget(control(kList)));
  const int row = e.code == EventCode::ListActivated ? (list ? list->currentRow() : -1) : rows.empty() ? -1 : rows.front();
  if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
  // Quoted where needed, so that chosenName, which reads the field back through typedName, arrives
  // at the name stored in the database.
  if (present(kName)) setText(kName, ui::quoteArgument(items[static_cast<std::size_t>(row)]));
  // A double-clicked or entered row is the choice, as OK.
  if (e.code == EventCode::ListActivated) {
    // Without a name field chosenName looks at the list selection, so the activated row must be
    // selected before accept asks for the name.
    if (!present(kName)) tc::setSelected(session(), control(kList), std::span<const int>(&row, 1));
    accept();
  }
}

// --- Library lists and actions.

std::optional<std::vector<std::string>> databaseLibraries(ui::UiContext& ui, bool ownedOnly) {
  std::optional<std::string> owner;
  if (ownedOnly && ui.cx().connection && ui.cx().connection->main.service)
    owner = std::string(ui.cx().connection->main.service->user());
  return qz::qzplilist(ui.env(), ui.cx(), std::nullopt, owner);
}

std::optional<std::vector<std::string>> libraryGrantees(ui::UiContext& ui, std::string_view library) {
  qz::qzpcx& cx = ui.cx();
  // Having no connection gives an empty list, not a missing one, and returns before the connection
  // pointers below are followed.
  if (!connected(ui)) return std::vector<std::string>{};
  db::Session& session = *cx.connection->main.service;
  store::Store st(qz::qzplidbbackend(session));
  return qz::qzpliglist(ui.env(), st, session.user(), library);
}

common::MsgCode libraryAccess(ui::UiContext& ui, std::string_view library, std::string_view user, bool grant) {
  const ui::CommandOption opts[] = {{kw(22), {std::string(library)}}, {kw(75), {std::string(user)}}};
  return run(ui, common::msgcode(grant ? "qzcgr" : "qzcrk", 1), opts);
}

common::MsgCode removeLibrary(ui::UiContext& ui, std::string_view name) {
  if (!connected(ui)) return ui.env().errors().last();
  std::string chosen;
  if (common::MsgCode rc = Chooser::choose(ui, Chooser::Kind::Remove, name, chosen)) return rc;
  if (chosen.empty()) return 0;
  const ui::CommandOption opts[] = {{kw(22), {chosen}}};
  return run(ui, common::msgcode("qzcdl", 1), opts);
}

common::MsgCode renameLibrary(ui::UiContext& ui, std::string_view name) {
  if (!connected(ui)) return ui.env().errors().last();
  std::string chosen, renamed;
  if (common::MsgCode rc = Chooser::choose(ui, Chooser::Kind::Rename, name, chosen, &renamed)) return rc;
  if (chosen.empty()) return 0;
  // The new name as typed: a plain word is folded as at the prompt.
  const ui::CommandOption opts[] = {{kw(22), {chosen}}, {kw(48), {ui::typedArgument(renamed)}, true}};
  return run(ui, common::msgcode("qzcrn", 1), opts);
}

common::MsgCode grantLibrary(ui::UiContext& ui, std::string_view name) {
  if (!connected(ui)) return ui.env().errors().last();
  std::string chosen;
  // Only libraries the connected user owns are offered here, while the other choosers list all
  // that databaseLibraries returns by default.
  if (common::MsgCode rc = Chooser::choose(ui, Chooser::Kind::Grant, name, chosen, nullptr,
                                           [&ui] { return databaseLibraries(ui, true); }))
    return rc;
  if (chosen.empty()) return 0;
  return AccessDialog::openForLibrary(ui, chosen) ? 0 : ui.env().errors().last();
}

// --- Access dialog.

const ModuleInfo AccessDialog::kInfo{"qzuac", 9, kOk, kCancel, kHelp};

AccessDialog* AccessDialog::open(ui::UiContext& ui, std::string_view object, ListFn list, AccessFn access) {
  if (object.empty()) {
    ui.env().errors().push(kAcNoObject);
    return nullptr;
  }
  auto* d = instantiateModule<AccessDialog>(ui);
  if (!d) return nullptr;
  if (d->isOpen() && d->object_ != object) {
    // Changes made for one object are never run against another.
    d->changes_.clear();
    d->close();
  }
  // The object and list function must be in place before show, because prepare builds the grantee
  // list and the title from them.
  d->object_ = std::string(object);
  d->list_ = std::move(list);
  d->access_ = std::move(access);
  return d->show() ? nullptr : d;
}

AccessDialog* AccessDialog::openForLibrary(ui::UiContext& ui, std::string_view library) {
  return open(
      ui, library, [&ui](std::string_view lib) { return libraryGrantees(ui, lib); },
      [&ui](std::string_view lib, std::string_view user, bool grant) { return libraryAccess(ui, lib, user, grant); });
}

// Starts a fresh session on object_: earlier changes are dropped and the grantees are read again.
// If the list function gives no value, the dialog starts with an empty list.
void AccessDialog::prepare() {
  changes_.clear();
  grantees_.clear();
  if (list_) {
    std::optional<std::vector<std::string>> names = list_(object_);
    if (names) grantees_ = std::move(*names);
  }
  // add searches this vector with lower_bound, which needs it sorted. showList passes it on in the
  // same order, so a list row is also an index into grantees_, as remove relies on.
  std::sort(grantees_.begin(), grantees_.end());
  showList();
  setText(kUser, "");
  enable(kAdd, false);
  enable(kRemove, false);
  common::ErrorFrame quiet(owner().env().errors());
  std::string format, title;
  const std::string_view args[] = {object_};
  // Both calls return 0 on success, so the title is replaced only when the text was found and
  // formatted; otherwise the window keeps the title it has.
  if (!qz::qzpstfind(owner().env(), owner().cx(), 0, common::msgcode("qzuac", 1), format, 79) &&
      !qz::qzxstprintf(owner().env(), title, 128, format, args, {}))
    session().setTitle(window(), title);
}

void AccessDialog::showList() { status(tc::setItems(session(), control(kList), grantees_)); }

void AccessDialog::enable(int index, bool on) {
  if (toolkit::Control c = control(index)) session().setSensitive(c, on);
}

common::MsgCode AccessDialog::add() {
  // Taken as the prompt takes a user name: a plain word folded, a quoted
  // name exact, so the list and the command name the user the database has.
  const std::string user = ui::typedName(text(kUser));
  if (user.empty()) return fail(3);
  // One search serves both the duplicate check and the insertion. With ADAMS and SCOTT listed,
  // KING lands on SCOTT's position and is inserted at index 1, which keeps the order sorted.
  const auto at = std::lower_bound(grantees_.begin(), grantees_.end(), user);
  if (at != grantees_.end() && *at == user) return fail(4, {user});
  grantees_.insert(at, user);
  // An earlier revoke of the same user is not cancelled. Removing a listed SCOTT and adding him
  // again logs a revoke and then a grant, which accept runs in that order.
  changes_.emplace_back(user, true);
  showList();
  setText(kUser, "");
  enable(kAdd, false);
  return 0;
}

common::MsgCode AccessDialog::remove() {
  std::vector<int> rows;
  tc::selected(session(), control(kList), rows);
  std::sort(rows.begin(), rows.end());
  // Recorded in list order; removed from the last so the indexes hold.
  for (int r : rows) {
    const std::string& user = grantees_[static_cast<std::size_t>(r)];
    // An addition undone before OK leaves no change.
    const auto added = std::find(changes_.begin(), changes_.end(), std::pair<std::string, bool>(user, true));
    // Only a pending grant is undone. For a user listed from the start no grant is found and a
    // revoke is logged; after revoke and grant of SCOTT, removing him again drops the grant and
    // leaves the revoke.
    if (added != changes_.end()) changes_.erase(added);
    else changes_.emplace_back(user, false);
  }
  // With rows 1 and 3 selected, index 3 goes first; erasing 1 first would shift the other entry to
  // index 2.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) grantees_.erase(grantees_.begin() + *r);
  showList();
  enable(kRemove, false);
  return 0;
}

common::MsgCode AccessDialog::accept() {
  if (!access_) return 0;
  // The access function runs code outside this class and cancel closes the window, so the dialog
  // holds itself alive until the method returns.
  const std::shared_ptr<Dialog> self = shared_from_this();
  while (!changes_.empty()) {
    // The pair is copied out, so the user name does not depend on the log while the access
    // function runs. On failure the entry stays at the front, and the next OK starts again with
    // it.
    const auto [user, grant] = changes_.front();
    if (common::MsgCode rc = access_(object_, user, grant)) return rc;
    // Done: never run again by a later OK.
    changes_.erase(changes_.begin());
  }
  // The log is empty by now, so cancel only has the window left to close.
  return cancel();
}

common::MsgCode AccessDialog::cancel() {
  changes_.clear();
  return close();
}

void AccessDialog::button(int index) {
  if (index == kAdd) add();
  else if (index == kRemove) remove();
}

void AccessDialog::other(toolkit::Event& e) {
  if (e.code == toolkit::EventCode::ListSelection && e.view == control(kList)) {
    std::vector<int> rows;
    tc::selected(session(), control(kList), rows);
    // Selecting grantees and typing a new user exclude each other, so a selection clears the
    // field. An event with no rows must leave the text alone, since typing itself clears the
    // selection below.
    if (!rows.empty()) {
      setText(kUser, "");
      enable(kAdd, false);
    }
    enable(kRemove, !rows.empty());
  } else if (e.code == toolkit::EventCode::FieldEdited && e.view == control(kUser)) {
    // Any edit enables the button, even one that empties the field; add refuses an empty name.
    enable(kAdd, true);
    enable(kRemove, false);
    tc::setSelected(session(), control(kList), {});
  }
}

}  // namespace dialogs
