// The New program unit page and dialog, and the making of one unit.
#include "dialogs/qzunu.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "db/session.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "units/qzppu.h"
#include "units/qzpns.h"
#include "units/qzpsp.h"
#include "units/qzpui.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;

// Every stored kind, and the kinds a new client unit may have (every kind
// but the anonymous block).
constexpr std::uint32_t kStoredKinds = 0x3cfc;
// This is kStoredKinds without the bits 0xc00, the second specification and body pair that
// addStoredUnit() accepts.
constexpr std::uint32_t kClientKinds = 0x30fc;
constexpr std::size_t kNameRoom = 30;

// line and column say where the caret belongs in the filled-in template; a line of 0 or 1 places
// none.
struct KindRow {
  std::uint32_t kind;
  unsigned text;  // template number; 0 none
  int line, column;
};
// The order matters: NewUnitDialog takes the radio button kFirstKind + i for row i, in accept()
// and presetKind(), and run() disables buttons by the same offsets. A row moved here needs its
// button moved too.
constexpr std::array<KindRow, 7> kKinds{{
    {kUnitProcedure, 1, 3, 2},
    {kUnitFunction, 2, 3, 2},
    {kUnitPackage, 3, 2, 2},
    {kUnitPackageBody, 4, 2, 2},
    {kUnitType, 5, 0, 0},
    {kUnitTypeBody, 6, 2, 2},
    {kUnitJavaSource, 0, 0, 0},
}};

const KindRow* rowOf(std::uint32_t kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

bool connected(ui::UiContext& ui) { return qz::qzpocisconnected(ui.env(), ui.cx(), 0) != 0; }
// Callers test connected() first, so the version is compared only when there is a server.
bool version8(ui::UiContext& ui) { return qz::qzpdivcompare(ui.env(), ui.cx(), 0x08000000, 0, 4) != 0; }

// The last part of a dotted name; a double-quoted part keeps its case and
// its dots. Empty when the name is malformed or ends without a part.
std::string lastPart(std::string_view name, bool upper) {
  // With upper set, abc.emp gives EMP and abc."My.Unit" gives My.Unit, while "abc." gives nothing
  // because the dot cleared the part and no other followed.
  std::string part;
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (quoted) {
      // A doubled quote inside a quoted part stands for one quote character, so the part does not
      // end here.
      if (c == '"' && i + 1 < name.size() && name[i + 1] == '"') {
        part += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        part += c;
      }
    } else if (c == '"') {
      // A quote may only open a part; in the middle of one it makes the name malformed.
      if (!part.empty()) return {};
      quoted = wasQuoted = true;
    } else if (c == '.') {
      // Catches a leading dot and two dots in a row.
      if (part.empty()) return {};
      part.clear();
      wasQuoted = false;
    } else if (c == ' ' || c == '\t') {
      return {};
    } else {
      // Only a dot may follow a closing quote, so "A"b is refused.
      if (wasQuoted) return {};
      part += c;
    }
  }
  if (quoted) return {};
  // wasQuoted is reset at each dot, so it speaks of the last part alone. The cast to unsigned char
  // is needed because toupper is undefined for negative values.
  if (upper && !wasQuoted)
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return part;
}


common::MsgCode storedUnit(ui::UiContext& ui, const UnitPlace& where, std::uint32_t kind, std::string_view name,
                           const std::string& text, CreatedUnit& made) {
  common::Env& env = ui.env();
  // The codes are built from the calling window's module, so the page and the dialog each report
  // their own messages through this one function.
  const common::MsgCode clash = common::msgcode(where.module, 2);
  const common::MsgCode noName = common::msgcode(where.module, 3);
  qz::qzpow* owner = where.owner ? where.owner : userOwner(ui);
  if (!owner) {
    // The general error is pushed only when none is pending, so that the reason the owner was not
    // found is not covered up.
    if (!env.errors().last()) env.errors().push(common::msgcode("qzcsr", 3));
    return env.errors().last();
  }
  std::string stored;
  // A Java source has no template, hence no text to read a name from; the typed name is used with
  // its case kept. For the other kinds the name is read back from the generated source, so that
  // the list entry and the source agree.
  if (kind == kUnitJavaSource) {
    stored = lastPart(name, false);
  } else if (auto n = qz::qzpspname(env, text, kNameRoom + 1)) {
    stored = *n;
  }
  if (stored.empty()) {
    env.errors().push(noName);
    return noName;
  }
  return addStoredUnit(ui, *owner, stored, kind, text, clash, made);
}

common::MsgCode clientUnit(ui::UiContext& ui, const UnitPlace& where, const UnitTemplate& t, CreatedUnit& made) {
  common::Env& env = ui.env();
  qz::qzppuattrs a;
  std::uint32_t wb = qz::pb::kAllowedKinds | qz::pb::kNamespace;
  // Points into t, which must therefore outlive the create call below.
  a.source.text = t.text.c_str();
  a.source.length = t.text.size();
  a.allowedKinds = kClientKinds;
  a.ns = where.ns ? where.ns : ui.cx().currentNamespace;
  // The caret goes to the editor through the unit's view record.
  if (t.line > 1) {
    // A new function, for example, carries {3, 2}. If the record cannot be created, kView is left
    // out and the unit is made without a caret.
    qz::qzpuiattrs v;
    v.mask = qz::kQzpuiThirdPair;
    v.third = {static_cast<std::uint32_t>(t.line), static_cast<std::uint32_t>(t.column)};
    a.view.give = qz::qzpuicreate(env, v);
    if (a.view.give) wb |= qz::pb::kView;
  }
  a.words(qz::pa::kSource | qz::pa::kSourceLength, wb);
  qz::qzppu* unit = qz::qzppucreate(env, ui.cx(), a);
  // A failure without a pending error still returns a code, so the caller does not take it for
  // success.
  if (!unit) return env.errors().last() ? env.errors().last() : common::msgcode(where.module, 3);
  made = {unit, nullptr, {}, 0};
  return 0;
}

}  // namespace

std::string lastNamePart(std::string_view name, bool upper) { return lastPart(name, upper); }

// Empty when there is no connection or it has no service.
std::string connectedUser(ui::UiContext& ui) {
  qz::qzpcx& cx = ui.cx();
  if (cx.connection && cx.connection->main.service) return std::string(cx.connection->main.service->user());
  return {};
}

// The owners are synchronised before the search. Null when there is no database node, when
// synchronising fails or when the user is not among the owners.
qz::qzpow* userOwner(ui::UiContext& ui) {
  qz::qzpcx& cx = ui.cx();
  if (!cx.databaseNode || qz::qzpdbosync(ui.env(), *cx.databaseNode)) return nullptr;
  return qz::qzpowifind(*cx.databaseNode, connectedUser(ui));
}

common::MsgCode addStoredUnit(ui::UiContext& ui, qz::qzpow& owner, std::string_view name, std::uint32_t kind,
                              const std::string& text, common::MsgCode clash, CreatedUnit& made) {
  common::Env& env = ui.env();
  // The clash test and the sorted insertion below both need the synchronised list.
  if (common::MsgCode rc = qz::qzpowssync(env, owner)) return rc;
  // A name may be shared only by a specification and its body, and each of
  // the two exists once.
  for (const qz::qzpso& u : owner.units) {
    if (u.name != name || !(u.kind & kStoredKinds)) continue;
    // An existing 0x4 and a new 0x8 give 0xc with no shared bit, so they may share the name. A
    // second 0x4 gives 0x4 and clashes, as does 0x4 with 0x40. The overlap test also refuses a new
    // half when the existing entry already holds both bits.
    const std::uint32_t both = u.kind | kind;
    if ((both != 0xc && both != 0xc00) || (u.kind & kind)) {
      env.errors().push(clash, {name});
      return clash;
    }
  }
  qz::qzpso unit;
  unit.name = std::string(name);
  unit.kind = kind;
  unit.source = {text};
  // Marks the source as already present, since the text was set just above.
  unit.synced = qz::kQzpsoSource;
  // The list is kept sorted by name, then by kind. The binary search depends on that order, and
  // inserting at the place found preserves it.
  const auto at = std::lower_bound(owner.units.begin(), owner.units.end(), unit, [](const qz::qzpso& a, const qz::qzpso& b) {
    return a.name != b.name ? a.name < b.name : a.kind < b.kind;
  });
  owner.units.insert(at, std::move(unit));
  // Sent after the insertion, so listeners find the new unit in the list.
  owner.listeners.notify(env, &owner, qz::kQzpowEvUnitCreated);
  // The unit is identified by owner, name and kind, not by a pointer into the list.
  made = {nullptr, &owner, std::string(name), kind};
  return 0;
}

// A kind with no row or no template succeeds with an empty text and no caret position. The name
// goes into the template just as it was typed.
common::MsgCode unitTemplate(ui::UiContext& ui, std::string_view module, std::uint32_t kind, std::string_view name,
                             UnitTemplate& out) {
  out = {};
  const KindRow* row = rowOf(kind);
  if (!row || !row->text) return 0;
  common::Env& env = ui.env();
  std::string format;
  if (common::MsgCode rc = qz::qzpstfind(env, ui.cx(), 0, common::msgcode(module, row->text), format, 255)) return rc;
  const std::string_view args[] = {name};
  if (common::MsgCode rc = qz::qzxstprintf(env, out.text, 512, format, args, {})) return rc;
  out.line = row->line;
  out.column = row->column;
  return 0;
}

common::MsgCode makeUnit(ui::UiContext& ui, const UnitPlace& where, std::uint32_t kind, std::string_view name,
                         CreatedUnit& made) {
  // Cleared first, so that a failure leaves nothing from an earlier call in made.
  made = {};
  UnitTemplate t;
  if (common::MsgCode rc = unitTemplate(ui, where.module, kind, name, t)) return rc;
  if (where.stored) return storedUnit(ui, where, kind, name, t.text, made);
  return clientUnit(ui, where, t, made);
}

// The numbers are those of the New dialog's kinds and must stay in step with them. Library (4) and
// trigger (6) have windows of their own and fall to the empty list, as do unknown kinds.
std::vector<std::uint32_t> pageUnits(int pageKind) {
  switch (pageKind) {
    case 1: return {kUnitProcedure};
    case 2: return {kUnitFunction};
    // The body first, so that the specification is what the page hands back.
    case 3: return {kUnitPackageBody, kUnitPackage};
    case 5: return {kUnitTypeBody, kUnitType};
    case 7: return {kUnitJavaSource};
    default: return {};
  }
}

// ---- shared ----------------------------------------------------------------

CreatedUnit NewUnitWindow::runModalFor(int nameField) {
  // Both results are reset before each run, so a window closed without accept() hands back an
  // empty unit, not the previous one.
  cancelled_ = true;
  created_ = {};
  if (toolkit::Control c = control(nameField)) tc::focusSelect(session(), c);
  if (runModal()) return {};
  return cancelled_ ? CreatedUnit{} : created_;
}

// A non-zero result means that the caller must return without closing. The code comes from info(),
// so each window reports its own message 1.
common::MsgCode NewUnitWindow::refuseEmpty(int nameField, const std::string& name) {
  if (!name.empty()) return 0;
  const common::MsgCode code = common::msgcode(info().name, 1);
  owner().env().errors().push(code);
  owner().showErrors();
  if (toolkit::Control c = control(nameField)) tc::focusSelect(session(), c);
  return code;
}

common::MsgCode NewUnitWindow::cancel() {
  cancelled_ = true;
  return close();
}

// ---- page ------------------------------------------------------------------

const ModuleInfo NewUnitPage::kInfo{"qzunu", 10, NewUnitPage::kOk, NewUnitPage::kCancel, NewUnitPage::kHelp};

NewUnitPage* NewUnitPage::instantiate(ui::UiContext& ui, int pageKind, std::string_view label) {
  auto* p = instantiateModule<NewUnitPage>(ui);
  if (!p) return nullptr;
  // Set on each call, not at construction; run() and accept() read the kind from here.
  p->pageKind_ = pageKind;
  p->label_ = std::string(label);
  return p;
}

// Fills either owners_ or namespaces_, according to the database radio button. The list row is the
// index into that vector, so list and vector must always be filled together.
void NewUnitPage::refill() {
  toolkit::Session& s = session();
  const toolkit::Control list = control(kList);
  if (!list) return;
  namespaces_.clear();
  owners_.clear();
  qz::qzpcx& cx = owner().cx();
  if (checked(kDatabase)) {
    if (cx.databaseNode && !qz::qzpdbosync(owner().env(), *cx.databaseNode))
      for (const auto& o : cx.databaseNode->owners) owners_.push_back(o->name);
    // Also done when there are no owners, to remove the rows of the other choice. With no row
    // selected, accept() leaves the owner open and storedUnit() takes the connected user's.
    status(tc::setItems(s, list, owners_));
    // The connected user's schema is the one meant unless another is chosen.
    const auto mine = std::find(owners_.begin(), owners_.end(), connectedUser(owner()));
    if (mine != owners_.end()) {
      const int row = static_cast<int>(mine - owners_.begin());
      tc::setSelected(s, list, std::span<const int>(&row, 1));
    }
    return;
  }
  std::vector<std::string> names;
  if (cx.namespaces)
    for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
      qz::qzpns* ns = cx.namespaces->at(i);
      // The owners' namespace and its children stand for the database.
      if (!ns || ns == cx.ownersNamespace || (cx.ownersNamespace && ns->parent == cx.ownersNamespace)) continue;
      // A namespace without a path is left out of both vectors; skipping it in just one would
      // shift every later row.
      std::string name = qz::qzpnspath(owner().env(), *ns);
      if (name.empty()) continue;
      namespaces_.push_back(ns);
      names.push_back(std::move(name));
    }
  status(tc::setItems(s, list, names));
  // With no match nothing is selected, and clientUnit() falls back to the current namespace.
  const auto current = std::find(namespaces_.begin(), namespaces_.end(), cx.currentNamespace);
  if (current != namespaces_.end()) {
    const int row = static_cast<int>(current - namespaces_.begin());
    tc::setSelected(s, list, std::span<const int>(&row, 1));
  }
}

CreatedUnit NewUnitPage::run() {
  // A page that is already running is only raised. The empty result tells this caller that nothing
  // was made for it.
  if (isOpen()) {
    show();
    return {};
  }
  ui::UiContext& u = owner();
  toolkit::Session& s = session();
  // Object types and Java sources go to the database and cannot be switched to the client.
  // builtinCreation has already refused both kinds when there is no connection.
  const bool storedDefault = pageKind_ == 5 || pageKind_ == 7;
  const bool isConnected = connected(u);
  s.setSensitive(control(kClient), !storedDefault);
  s.setSensitive(control(kDatabase), isConnected);
  setText(kName, "");
  setChecked(kClient, !storedDefault);
  setChecked(kDatabase, storedDefault);
  std::string format, title;
  {
    // The title is a nicety: if its text cannot be found or formatted, the window keeps the title
    // it has.
    common::ErrorFrame quiet(u.env().errors());
    const std::string_view args[] = {label_};
    if (!qz::qzpstfind(u.env(), u.cx(), 0, common::msgcode("qzunu", 7), format) &&
        !qz::qzxstprintf(u.env(), title, 256, format, args, {}))
      s.setTitle(window(), title);
  }
  // Must come after the radio buttons are set, because refill() reads them to choose the list.
  refill();
  return runModalFor(kName);
}

common::MsgCode NewUnitPage::accept() {
  ui::UiContext& u = owner();
  const std::string name = text(kName);
  if (common::MsgCode rc = refuseEmpty(kName, name)) return rc;
  UnitPlace where{"qzunu"};
  std::vector<int> rows;
  if (toolkit::Control list = control(kList)) tc::selected(session(), list, rows);
  // -1 leaves owner and namespace null, which the unit makers take as the connected user or the
  // current namespace.
  const int row = rows.empty() ? -1 : rows.front();
  if (checked(kDatabase)) {
    where.stored = true;
    if (row >= 0 && static_cast<std::size_t>(row) < owners_.size() && u.cx().databaseNode)
      where.owner = qz::qzpowifind(*u.cx().databaseNode, owners_[static_cast<std::size_t>(row)]);
  } else if (row >= 0 && static_cast<std::size_t>(row) < namespaces_.size()) {
    where.ns = namespaces_[static_cast<std::size_t>(row)];
  }
  // Each unit is tried; a failure leaves its error and the next is made.
  common::MsgCode first = 0;
  // For a package the body is made first and the specification second, so created_ ends up as the
  // specification. If only the body succeeds, the body is handed back.
  for (std::uint32_t kind : pageUnits(pageKind_)) {
    CreatedUnit made;
    if (common::MsgCode rc = makeUnit(u, where, kind, name, made)) {
      if (!first) first = rc;
    } else {
      created_ = made;
    }
  }
  // The page closes even when units failed. If none was made, created_ is still empty and run()
  // returns nothing; the first error is the result here.
  cancelled_ = false;
  close();
  return first;
}

void NewUnitPage::other(toolkit::Event& e) {
  // refill() reads the buttons afresh, so it does not matter which of them sent the event.
  if (e.code == toolkit::EventCode::RadioChanged) refill();
}

// ---- dialog ----------------------------------------------------------------

const ModuleInfo NewUnitDialog::kInfo{"qzunp", 13, NewUnitDialog::kOk, NewUnitDialog::kCancel, NewUnitDialog::kHelp};

NewUnitDialog* NewUnitDialog::instantiate(ui::UiContext& ui, const UnitPlace& where) {
  auto* d = instantiateModule<NewUnitDialog>(ui);
  if (!d) return nullptr;
  d->place_ = where;
  // Overrides whatever module the caller put in, so that templates and errors are this dialog's
  // own.
  d->place_.module = "qzunp";
  // Every opener starts again at PROCEDURE.
  for (int i = kFirstKind; i <= kLastKind; ++i) d->setChecked(i, i == kFirstKind);
  return d;
}

// Call it between instantiate(), which resets the choice to PROCEDURE, and run(), which leaves the
// buttons as they are. A kind that is not in the table changes nothing.
void NewUnitDialog::presetKind(std::uint32_t kind) {
  for (int i = kFirstKind; i <= kLastKind; ++i) {
    const std::size_t row = static_cast<std::size_t>(i - kFirstKind);
    if (row < kKinds.size() && kKinds[row].kind == kind) {
      for (int j = kFirstKind; j <= kLastKind; ++j) setChecked(j, j == i);
      return;
    }
  }
}

CreatedUnit NewUnitDialog::run() {
  if (isOpen()) {
    show();
    return {};
  }
  ui::UiContext& u = owner();
  toolkit::Session& s = session();
  setText(kName, "");
  // Types need a stored place and a version 8 server; Java needs its presence in the database as
  // well. Offsets 4 and 5 are the type and type body rows of kKinds.
  const bool types = place_.stored && connected(u) && version8(u);
  const bool java = types && u.cx().javaPresent;
  s.setSensitive(control(kFirstKind + 4), types);
  s.setSensitive(control(kFirstKind + 5), types);
  s.setSensitive(control(kLastKind), java);
  return runModalFor(kName);
}

common::MsgCode NewUnitDialog::accept() {
  ui::UiContext& u = owner();
  const std::string name = text(kName);
  if (common::MsgCode rc = refuseEmpty(kName, name)) return rc;
  // Used when no button is checked.
  std::uint32_t kind = kKinds[0].kind;
  for (int i = kFirstKind; i <= kLastKind; ++i)
    if (checked(i)) {
      kind = kKinds[static_cast<std::size_t>(i - kFirstKind)].kind;
      break;
    }
  CreatedUnit made;
  // cancelled_ is still true here, so giving up after a failed try returns an empty unit.
  if (common::MsgCode rc = makeUnit(u, place_, kind, name, made)) {
    // The dialog stays open with what was typed.
    u.showErrors();
    if (toolkit::Control c = control(kName)) tc::focusSelect(session(), c);
    return rc;
  }
  created_ = made;
  cancelled_ = false;
  return close();
}

void openStoredUnit(ui::UiContext& ui, const std::function<void(const CreatedUnit&)>& opener,
                    const CreatedUnit& made) {
  // A given opener replaces the default editor. Without one, a result that has no owner, such as a
  // client unit, opens nothing.
  if (opener) opener(made);
  else if (made.owner) ui::openStoredUnitEditor(ui, made.owner->name, made.storedName, made.storedKind);
}

}  // namespace dialogs
