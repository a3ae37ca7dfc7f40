// The type method dialog.
#include "dialogs/qzutm.h"

#include "dialogs/qzuts.h"

#include <QTableWidget>

#include <array>

#include "common/env.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzptycgen.h"
#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;

// Edits one method of an object type: its name, kind, return type, parameters and purity. The
// handlers reach the stored method through current, which is null until applyMethod has stored a
// new one. Parameter changes go straight into that stored method and then refresh the table, so
// adding a parameter to a new method stores the method first. created_ remembers this, letting
// cancel take the method out again, while accept writes the remaining fields and clears the flag.
constexpr std::array<std::string_view, 4> kPurityBoxes{"rnds_cb", "wnds_cb", "rnps_cb", "wnps_cb"};
// Indexed by mode - 1: mode 1 is IN, 2 is OUT and 3 is IN OUT.
constexpr std::array<std::string_view, 3> kModes{"IN", "OUT", "IN OUT"};

}  // namespace

const ModuleInfo MethodDialog::kInfo{"qzutm", 4, MethodDialog::kOk, MethodDialog::kCancel, MethodDialog::kHelp};

MethodDialog::MethodDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
MethodDialog::~MethodDialog() = default;

MethodDialog* MethodDialog::open(ui::UiContext& ui, const TypeRef& type, int method) {
  auto* d = instantiateModule<MethodDialog>(ui);
  if (!d) return nullptr;
  d->type_ = type;
  const qz::qzpso* t = type.get();
  // An index outside the list starts a new method, as -1 does.
  d->method_ = t && method >= 0 && static_cast<std::size_t>(method) < t->methods.size() ? method : -1;
  d->created_ = false;
  d->parameter_ = -1;
  d->show();
  return d;
}

toolkit::Control MethodDialog::view(std::string_view name) const { return session().findView(window(), name); }

// The pointer leads into the type's method list, so it must be fetched again after a method is
// added or erased.
qz::qzptm* MethodDialog::current() const {
  qz::qzpso* t = type_.get();
  return t && method_ >= 0 && static_cast<std::size_t>(method_) < t->methods.size()
             ? &t->methods[static_cast<std::size_t>(method_)]
             : nullptr;
}

int MethodDialog::poplistIndex(std::string_view name) const {
  std::vector<int> rows;
  tc::selected(session(), view(name), rows);
  // No selection reads as row 0, which callers turn into kind 1 or mode 1.
  return rows.empty() ? 0 : rows.front();
}

void MethodDialog::prepare() {
  toolkit::Session& s = session();
  // Both choosers are made together, so testing returns_ answers for datatype_ too, here and in
  // chooseType.
  if (!returns_) {
    returns_ = std::make_unique<DatatypeChooser>(s, view("return_pl"));
    datatype_ = std::make_unique<DatatypeChooser>(s, view("datatype_pl"));
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(s.widget(control(kTabs)))) tabs->setCurrentIndex(0);
  const qz::qzptm* m = current();
  // Names are shown as they would be typed (a name that is no plain
  // upper-case word in quotes) and read back the way the prompt reads them.
  tc::setText(s, view("mname_fi"), m ? ui::quoteArgument(m->name) : std::string());
  // Kinds count from 1 and rows from 0: kind 3 selects row 2. The clamp keeps a stored kind of 0
  // on row 0.
  const int kind = m ? std::clamp(m->kind - 1, 0, 3) : 0;
  tc::setSelected(s, view("mtype_pl"), std::span<const int>(&kind, 1));
  // The stored return type goes in before kindChanged, which may replace it for rows 2 and 3.
  returns_->set(m ? m->returnType : std::nullopt);
  kindChanged(kind);
  parameter_ = -1;
  refreshParameters();
  fillParameter();
  fillPurity();
  tc::focusSelect(s, view("mname_fi"));
}

void MethodDialog::chooseType(bool forReturn) {
  // The selector's pick goes into the chooser it was opened for, as long as
  // this dialog is open.
  ui::UiContext& ui = owner();
  TypeSelector::open(
      ui, static_cast<const Dialog*>(this),
      [&ui, forReturn](const qz::qzptd& type) -> common::MsgCode {
        // Found again at pick time instead of capturing this, since the dialog may have closed
        // while the selector was open.
        MethodDialog* d = findModule<MethodDialog>(ui);
        if (d && d->isOpen() && d->returns_) (forReturn ? d->returns_ : d->datatype_)->set(type);
        return 0;
      },
      type_.owner, false);
}

void MethodDialog::kindChanged(int index) {
  toolkit::Session& s = session();
  // Row 0 is the procedure, which has no return type; applyMethod drops the type for it as well.
  for (const char* v : {"return_lb", "return_pl", "return_pb"}) s.setSensitive(view(v), index != 0);
  // MAP and ORDER functions return INTEGER.
  if (index == 2 || index == 3) returns_->select(8);
}

// A default typed earlier stays in the disabled field; addParameter ignores it unless the mode is
// IN.
void MethodDialog::modeChanged(int index) {
  session().setSensitive(view("default_lb"), index == 0);
  session().setSensitive(view("default_fi"), index == 0);
}

void MethodDialog::fillParameter() {
  toolkit::Session& s = session();
  const qz::qzptm* m = current();
  // A parameter index of -1 or past the end gives null, which blanks the fields for a new
  // parameter.
  const qz::qzptp* p =
      m && parameter_ >= 0 && static_cast<std::size_t>(parameter_) < m->parameters.size() ? &m->parameters[static_cast<std::size_t>(parameter_)] : nullptr;
  tc::setText(s, view("pname_fi"), p ? ui::quoteArgument(p->name) : std::string());
  datatype_->set(p ? std::optional<qz::qzptd>(p->type) : std::nullopt);
  // Modes 2 and 3 select rows 1 and 2; other values fall back to row 0, IN.
  const int mode = p && (p->mode == 2 || p->mode == 3) ? p->mode - 1 : 0;
  tc::setSelected(s, view("direction_pl"), std::span<const int>(&mode, 1));
  modeChanged(mode);
  tc::setText(s, view("default_fi"), p ? p->defaultValue : std::string());
}

void MethodDialog::fillPurity() {
  toolkit::Session& s = session();
  const qz::qzptm* m = current();
  const qz::qzpso* t = type_.get();
  // A purity word of zero means that the method has no override of its own.
  const bool own = m && m->purity;
  // Without an override the boxes show the type's default purity, disabled.
  const std::uint32_t bits = own ? m->purity : (t ? t->purity : 0);
  tc::setChecked(s, view("override_cb"), own);
  for (std::size_t i = 0; i < kPurityBoxes.size(); ++i) {
    // Box i stands for bit i, so the order of kPurityBoxes must match the bits: 6 (binary 0110)
    // checks wnds_cb and rnps_cb. With no stored method all four are cleared.
    tc::setChecked(s, view(kPurityBoxes[i]), m && ((bits >> i) & 1u));
    s.setSensitive(view(kPurityBoxes[i]), own);
  }
}

void MethodDialog::refreshParameters() {
  auto* table = qobject_cast<QTableWidget*>(session().widget(view("parameter_tl")));
  if (!table) return;
  const qz::qzptm* m = current();
  // Keeps the table's own signals, such as itemSelectionChanged, from going out while its rows are
  // rebuilt.
  const QSignalBlocker quiet(table);
  table->setRowCount(m ? static_cast<int>(m->parameters.size()) : 0);
  if (!m) return;
  for (std::size_t r = 0; r < m->parameters.size(); ++r) {
    const qz::qzptp& p = m->parameters[r];
    const std::string cells[] = {p.name, qz::qzptdtext(p.type, true),
                                 std::string(kModes[static_cast<std::size_t>(std::clamp(p.mode, 1, 3) - 1)]),
                                 p.mode == 1 ? p.defaultValue : std::string()};
    // The table takes ownership of each new item and deletes the one it replaces.
    for (int c = 0; c < 4; ++c)
      table->setItem(static_cast<int>(r), c, new QTableWidgetItem(QString::fromStdString(cells[c])));
  }
}

std::vector<std::string> MethodDialog::parameterRows() const {
  std::vector<std::string> rows;
  auto* table = qobject_cast<QTableWidget*>(session().widget(view("parameter_tl")));
  if (!table) return rows;
  // A row without an item yields an empty string, so positions in the result still match table
  // rows.
  for (int r = 0; r < table->rowCount(); ++r) rows.push_back(table->item(r, 0) ? table->item(r, 0)->text().toStdString() : "");
  return rows;
}

// Reports the refused text with its error and puts the focus on it. It returns the code it was
// given, so callers can return the result directly.
common::MsgCode MethodDialog::refuseDatatype(common::MsgCode why, toolkit::Control box) {
  std::string typed;
  tc::text(session(), box, typed);
  owner().env().errors().push(why, {typed});
  tc::focusSelect(session(), box);
  return why;
}

common::MsgCode MethodDialog::applyMethod() {
  common::Env& env = owner().env();
  toolkit::Session& s = session();
  qz::qzpso* t = type_.get();
  // With the type gone there is nothing to store; returning 0 lets accept go on to close.
  if (!t) return 0;
  std::string name;
  tc::text(s, view("mname_fi"), name);
  if (name.empty()) {
    env.errors().push(kTmNoName);
    tc::focusSelect(s, view("mname_fi"));
    return kTmNoName;
  }
  // Works on a copy, so a refused return type leaves the stored method as it was. Parameters,
  // purity and number carry over from the held method.
  qz::qzptm m = current() ? *current() : qz::qzptm{};
  m.name = ui::typedName(name);
  m.kind = poplistIndex("mtype_pl") + 1;
  // A procedure returns nothing, whatever a function it was held.
  m.returnType.reset();
  if (m.kind != 1) {
    std::optional<qz::qzptd> r;
    // A return type names its datatype alone: typed sizes are refused.
    common::MsgCode refused = 0;
    if (returns_->get(r, false, &refused) == kDatatypeRefused)
      return refuseDatatype(refused, returns_->view());
    if (r) r->length = r->precision = r->scale = 0;
    m.returnType = r;
  }
  if (qz::qzptm* held = current()) {
    *held = std::move(m);
  } else {
    // Numbers count from 1: after two methods the new one gets 3.
    m.number = static_cast<std::int32_t>(t->methods.size()) + 1;
    t->methods.push_back(std::move(m));
    // From here current finds the new method, and created_ marks it for removal by cancel.
    method_ = static_cast<int>(t->methods.size()) - 1;
    created_ = true;
  }
  return 0;
}

common::MsgCode MethodDialog::addParameter() {
  common::Env& env = owner().env();
  toolkit::Session& s = session();
  // Parameters live in a stored method, so a new one has to pass applyMethod's checks first; a
  // missing method name stops the addition here.
  if (!current())
    if (common::MsgCode rc = applyMethod()) return rc;
  // Still null after a successful applyMethod when the type itself is gone.
  qz::qzptm* m = current();
  if (!m) return 0;
  qz::qzptp p;
  tc::text(s, view("pname_fi"), p.name);
  p.name = ui::typedName(p.name);
  if (p.name.empty()) {
    env.errors().push(kTmNoParameter);
    tc::focusSelect(s, view("pname_fi"));
    return kTmNoParameter;
  }
  std::optional<qz::qzptd> type;
  common::MsgCode refused = 0;
  if (datatype_->get(type, false, &refused) == kDatatypeRefused) return refuseDatatype(refused, datatype_->view());
  if (type) {
    type->length = type->precision = type->scale = 0;
    p.type = *type;
  }
  p.mode = poplistIndex("direction_pl") + 1;
  // Only IN parameters take a default.
  if (p.mode == 1) tc::text(s, view("default_fi"), p.defaultValue);
  // The name, already folded by typedName, is the key: adding a name the list holds replaces that
  // parameter in its place, while a new name goes to the end.
  const auto same = std::find_if(m->parameters.begin(), m->parameters.end(),
                                 [&](const qz::qzptp& q) { return q.name == p.name; });
  if (same != m->parameters.end()) {
    *same = std::move(p);
    parameter_ = static_cast<int>(same - m->parameters.begin());
  } else {
    m->parameters.push_back(std::move(p));
    parameter_ = static_cast<int>(m->parameters.size()) - 1;
  }
  refreshParameters();
  return 0;
}

void MethodDialog::removeParameter() {
  qz::qzptm* m = current();
  if (!m || parameter_ < 0 || static_cast<std::size_t>(parameter_) >= m->parameters.size()) return;
  const std::string_view args[] = {m->parameters[static_cast<std::size_t>(parameter_)].name};
  // Any answer other than 1 leaves the list alone.
  if (owner().confirm(common::msgcode("qzutm", 1), args) != 1) return;
  m->parameters.erase(m->parameters.begin() + parameter_);
  // The index would now point at the following parameter, so it is cleared and fillParameter
  // blanks the fields.
  parameter_ = -1;
  refreshParameters();
  fillParameter();
}

void MethodDialog::moveParameter(int from, int to) {
  qz::qzptm* m = current();
  if (!m) return;
  const int n = static_cast<int>(m->parameters.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  qz::qzptp p = std::move(m->parameters[static_cast<std::size_t>(from)]);
  m->parameters.erase(m->parameters.begin() + from);
  // The target is the position in the finished list, because the element is erased before it is
  // put back: moving 0 to 2 in a, b, c, d gives b, c, d and then b, c, a, d.
  m->parameters.insert(m->parameters.begin() + to, std::move(p));
  parameter_ = to;
  // The rows follow the model, so later row-based edits hit the right one.
  refreshParameters();
  fillParameter();
}

common::MsgCode MethodDialog::accept() {
  // Runs first so that a new method is stored before its purity is set; on a refusal the dialog
  // stays open.
  if (common::MsgCode rc = applyMethod()) return rc;
  if (qz::qzptm* m = current()) {
    bool own = false;
    tc::checked(session(), view("override_cb"), own);
    std::uint32_t word = 0;
    if (own) {
      word = qz::kQzptmPragma;
      for (std::size_t i = 0; i < kPurityBoxes.size(); ++i) {
        bool on = false;
        tc::checked(session(), view(kPurityBoxes[i]), on);
        if (on) word |= 1u << i;
      }
    }
    m->purity = word;
  }
  // An accepted method must stay, so a later cancel may not take it for an unfinished one.
  created_ = false;
  return close();
}

common::MsgCode MethodDialog::cancel() {
  if (created_) {
    // current confirms that method_ is still in range before the erase.
    if (qz::qzpso* t = type_.get(); t && current()) t->methods.erase(t->methods.begin() + method_);
    method_ = -1;
    created_ = false;
  }
  return close();
}

void MethodDialog::other(toolkit::Event& e) {
  toolkit::Session& s = session();
  switch (e.code) {
    case toolkit::EventCode::PoplistSelection:
      if (e.view == view("mtype_pl")) kindChanged(poplistIndex("mtype_pl"));
      else if (e.view == view("direction_pl")) modeChanged(poplistIndex("direction_pl"));
      else if (e.view == view("return_pl")) returns_->changed();
      else if (e.view == view("datatype_pl")) datatype_->changed();
      break;
    case toolkit::EventCode::TableSelection:
      if (e.view == view("parameter_tl")) {
        auto* table = qobject_cast<QTableWidget*>(s.widget(e.view));
        const auto rows = table ? table->selectionModel()->selectedRows() : QModelIndexList();
        // Takes the first selected row, else the table's current row, else -1, which blanks the
        // parameter fields.
        parameter_ = rows.isEmpty() ? (table && table->currentRow() >= 0 ? table->currentRow() : -1) : rows.front().row();
        fillParameter();
      }
      break;
    case toolkit::EventCode::Button:
      if (e.view == view("return_pb") || e.view == view("datatype_pb")) chooseType(e.view == view("return_pb"));
      break;
    case toolkit::EventCode::ButtonBarButton:
      if (e.view == view("add_ba")) {
        // The first button of the bar adds; the others remove.
        if (e.word2 == 0) addParameter();
        else removeParameter();
      }
      break;
    case toolkit::EventCode::CheckChanged:
      if (e.view == view("override_cb")) {
        if (qz::qzptm* m = current()) {
          bool on = false;
          tc::checked(s, e.view, on);
          const qz::qzpso* t = type_.get();
          // A new override starts from the type's defaults: with a type purity of 3 the first two
          // boxes come up checked. Turning it off zeroes the word.
          m->purity = on ? qz::kQzptmPragma | (t ? t->purity : 0) : 0;
        }
        // Runs after the word is set, since it derives the boxes and their sensitivity from it.
        fillPurity();
      }
      break;
    default: break;
  }
}

}  // namespace dialogs
