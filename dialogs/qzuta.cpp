// The attribute and options dialogs of the object type wizard.
#include "dialogs/qzuta.h"

#include "dialogs/qzuts.h"

#include "common/env.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace dialogs {

// Edits an object type's record through two dialogs. Each handler looks the record up again
// through its TypeRef and uses the pointer at once, so a type that is gone shows up as null. In
// AttributeDialog, prepare fills the fields from the record, other and the type selector's
// callback keep the size fields in step with the datatype chooser, and accept checks name and
// datatype before it writes. TypeOptionsDialog maps the purity bits to four check boxes and back.
qz::qzpso* TypeRef::get() const { return owner ? qz::qzptyifind(*owner, name) : nullptr; }

// ---- attribute ---------------------------------------------------------------

const ModuleInfo AttributeDialog::kInfo{"qzuta", 15, AttributeDialog::kOk, AttributeDialog::kCancel,
                                        AttributeDialog::kHelp};

AttributeDialog::AttributeDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
AttributeDialog::~AttributeDialog() = default;

AttributeDialog* AttributeDialog::open(ui::UiContext& ui, const TypeRef& type, int attribute) {
  auto* d = instantiateModule<AttributeDialog>(ui);
  if (!d) return nullptr;
  d->type_ = type;
  const qz::qzpso* t = type.get();
  // An index outside the list counts as a new attribute: with three attributes, 3 becomes -1.
  d->attribute_ = t && attribute >= 0 && static_cast<std::size_t>(attribute) < t->attributes.size() ? attribute : -1;
  d->show();
  return d;
}

SizeControls AttributeDialog::sizes() const {
  return {control(kLengthLabel), control(kLength), control(kPrecisionLabel), control(kPrecision),
          control(kScaleLabel), control(kScale)};
}

void AttributeDialog::prepare() {
  // The chooser is made once and kept; later calls just set its value.
  if (!chooser_) chooser_ = std::make_unique<DatatypeChooser>(session(), control(kDatatype));
  const qz::qzpso* t = type_.get();
  const qz::qzpat* a = t && attribute_ >= 0 ? &t->attributes[static_cast<std::size_t>(attribute_)] : nullptr;
  // An empty optional stands for a new attribute. The returned index tells the size helpers which
  // fields apply.
  const int index = chooser_->set(a ? std::optional<qz::qzptd>(a->type) : std::nullopt);
  applySizeRules(session(), sizes(), index);
  if (a) showSizes(session(), sizes(), index, a->type);
  else clearSizes(session(), sizes());
  // The name as it would be typed: read back by accept as the prompt reads it.
  setText(kName, a ? ui::quoteArgument(a->name) : std::string());
  if (toolkit::Control c = control(kName)) toolkit::controls::focusSelect(session(), c);
}

void AttributeDialog::other(toolkit::Event& e) {
  if (e.code != toolkit::EventCode::PoplistSelection || e.view != control(kDatatype) || !chooser_) return;
  const int index = chooser_->changed();
  applySizeRules(session(), sizes(), index);
  const qz::qzpso* t = type_.get();
  // An existing attribute shows its stored sizes again under the new datatype; a new one has none
  // to show.
  if (t && attribute_ >= 0) showSizes(session(), sizes(), index, t->attributes[static_cast<std::size_t>(attribute_)].type);
}

void AttributeDialog::button(int index) {
  if (index != kSelect) return;
  // Object and collection types come from the type selector, which shows
  // its pick in the chooser while this dialog is still open.
  ui::UiContext& ui = owner();
  TypeSelector::open(
      ui, static_cast<const Dialog*>(this),
      [&ui](const qz::qzptd& type) -> common::MsgCode {
        // The dialog is looked up anew rather than captured, because it may be closed or gone when
        // the pick arrives. The captured ui must outlive the selector.
        AttributeDialog* d = findModule<AttributeDialog>(ui);
        if (d && d->isOpen() && d->chooser_) {
          const int shown = d->chooser_->set(type);
          applySizeRules(d->session(), d->sizes(), shown);
        }
        return 0;
      },
      type_.owner, false);
}

common::MsgCode AttributeDialog::accept() {
  common::Env& env = owner().env();
  // A plain word is folded to upper case, as the wizard folds the type name.
  const std::string name = ui::typedName(text(kName));
  if (name.empty()) {
    env.errors().push(kTaNoName);
    if (toolkit::Control c = control(kName)) toolkit::controls::focusSelect(session(), c);
    return kTaNoName;
  }
  std::optional<qz::qzptd> type;
  common::MsgCode refused = 0;
  // Without a chooser the type stays empty, so accept ends in kTaNoType below.
  const int index = chooser_ ? chooser_->get(type, true, &refused) : kDatatypeOther;
  if (index == kDatatypeRefused) {
    // The dialog stays open on the text, for the user to mend.
    std::string typed;
    toolkit::controls::text(session(), chooser_->view(), typed);
    env.errors().push(refused, {typed});
    toolkit::controls::focusSelect(session(), chooser_->view());
    return refused;
  }
  qz::qzpso* t = type_.get();
  // No attribute is made without a datatype.
  if (!type || !t) {
    env.errors().push(kTaNoType);
    return kTaNoType;
  }
  // The sizes go into the local type first, so the record receives name, datatype and sizes
  // together.
  readSizes(session(), sizes(), index, *type);
  if (attribute_ >= 0) {
    t->attributes[static_cast<std::size_t>(attribute_)] = {name, *type};
  } else {
    t->attributes.push_back({name, *type});
    // The dialog now refers to the attribute it added, so accepting again would replace it, not
    // append a second.
    attribute_ = static_cast<int>(t->attributes.size()) - 1;
  }
  return close();
}

// ---- options -------------------------------------------------------------------

const ModuleInfo TypeOptionsDialog::kInfo{"qzutd", 10, TypeOptionsDialog::kOk, TypeOptionsDialog::kCancel,
                                          TypeOptionsDialog::kHelp};

TypeOptionsDialog* TypeOptionsDialog::open(ui::UiContext& ui, const TypeRef& type) {
  auto* d = instantiateModule<TypeOptionsDialog>(ui);
  if (!d) return nullptr;
  d->type_ = type;
  d->show();
  return d;
}

void TypeOptionsDialog::prepare() {
  const qz::qzpso* t = type_.get();
  if (t) {
    common::ErrorFrame quiet(owner().env().errors());
    std::string format, out;
    const std::string_view args[] = {t->name};
    if (!qz::qzpstfind(owner().env(), owner().cx(), 0, common::msgcode("qzutd", 1), format, 127) &&
        !qz::qzxstprintf(owner().env(), out, 180, format, args, {}))
      setText(kLabel, out);
  }
  const std::uint32_t bits = t ? t->purity : 0;
  // Box kRnds + n shows bit n, so boxes 2 to 5 show bits 0 to 3. A purity of 5 (binary 0101)
  // checks boxes 2 and 4.
  for (int i = kRnds; i <= kWnps; ++i) setChecked(i, (bits >> (i - kRnds)) & 1u);
}

common::MsgCode TypeOptionsDialog::accept() {
  // The word is rebuilt from zero with the mapping prepare uses: boxes 2 and 5 checked give 1 + 8
  // = 9.
  std::uint32_t bits = 0;
  for (int i = kRnds; i <= kWnps; ++i)
    if (checked(i)) bits |= 1u << (i - kRnds);
  // If the type is gone there is nothing to store, and the dialog still closes.
  if (qz::qzpso* t = type_.get()) t->purity = bits;
  return close();
}

}  // namespace dialogs
