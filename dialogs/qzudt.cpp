// The datatype chooser and the size rules.
#include "dialogs/qzudt.h"

#include <QSpinBox>

#include <algorithm>
#include <array>
#include <vector>

#include "dialogs/qzudtread.h"
#include "toolkit/controls.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;

// Connects a datatype list and its length, precision and scale boxes with a qz::qzptd value. A
// name's position in this table is the index shared by ruleOf, the size functions and
// DatatypeChooser, so the order here and the case numbers in ruleOf must change together. The
// chooser shows a plain listed type as a row and holds a different one as text, and get turns
// either back into a value. Sizes travel separately: applySizeRules sets the ranges, showSizes
// fills the boxes and readSizes reads them.
constexpr std::array<std::string_view, kDatatypeCount> kNames{
    "VARCHAR2", "NUMBER", "DATE",     "RAW",   "CHAR",             "NCHAR", "NVARCHAR2", "DECIMAL", "INTEGER",
    "SMALLINT", "FLOAT",  "DOUBLE PRECISION", "REAL", "BLOB", "CLOB", "NCLOB", "BFILE"};

enum class Group { None, Length, Numeric };
struct Rule {
  Group group = Group::None;
  int lo = 0, hi = 0;            // length, or precision
  int scaleLo = 0, scaleHi = 0;  // numeric only
};

// Limits by table position: 0 and 6 are VARCHAR2 and NVARCHAR2, 3 to 5 are RAW, CHAR and NCHAR.
// FLOAT (10) uses the length box, and DECIMAL (7) has its scale fixed at 0. Other indexes,
// including those outside the table, have no sizes.
Rule ruleOf(int index) {
  switch (index) {
    case 0: case 6: return {Group::Length, 1, 4000};
    case 3: case 4: case 5: return {Group::Length, 1, 2000};
    case 10: return {Group::Length, 0, 2000};
    case 1: return {Group::Numeric, 0, 38, -84, 127};
    case 7: return {Group::Numeric, 0, 38, 0, 0};
    default: return {};
  }
}

QSpinBox* spin(const toolkit::Session& s, toolkit::Control c) { return qobject_cast<QSpinBox*>(s.widget(c)); }

void enable(toolkit::Session& s, toolkit::Control label, toolkit::Control box, bool on, int lo, int hi) {
  if (label) s.setSensitive(label, on);
  if (!box) return;
  s.setSensitive(box, on);
  // The range changes only when the box is enabled. Applying the empty rule's 0 to 0 to a disabled
  // box would make QSpinBox force its value to 0.
  if (QSpinBox* b = spin(s, box); b && on) b->setRange(lo, hi);
}

void setValue(const toolkit::Session& s, toolkit::Control box, int v) {
  if (QSpinBox* b = spin(s, box)) b->setValue(v);
}

int value(const toolkit::Session& s, toolkit::Control box) {
  QSpinBox* b = spin(s, box);
  return b ? b->value() : 0;
}

}  // namespace

std::string_view datatypeName(int index) {
  return index >= 0 && index < kDatatypeCount ? kNames[static_cast<std::size_t>(index)] : std::string_view();
}

int datatypeIndex(std::string_view name) {
  const auto it = std::find(kNames.begin(), kNames.end(), name);
  // The match is exact, including case, and a name not in the table gives kDatatypeOther.
  return it == kNames.end() ? kDatatypeOther : static_cast<int>(it - kNames.begin());
}

qz::qzptd sizedDatatype(std::string_view name, std::int32_t length, std::int32_t precision, std::int32_t scale) {
  qz::qzptd t;
  t.name = std::string(name);
  const Rule r = ruleOf(datatypeIndex(name));
  // Out-of-range sizes are pulled to the nearest limit, not refused: CHAR with length 0 gets 1,
  // and NUMBER with precision 40 and scale -100 gets 38 and -84.
  if (r.group == Group::Length) t.length = std::clamp(length, r.lo, r.hi);
  if (r.group == Group::Numeric) {
    t.precision = std::clamp(precision, r.lo, r.hi);
    t.scale = std::clamp(scale, r.scaleLo, r.scaleHi);
  }
  return t;
}

void applySizeRules(toolkit::Session& s, const SizeControls& c, int index) {
  const Rule r = ruleOf(index);
  enable(s, c.lengthLabel, c.length, r.group == Group::Length, r.lo, r.hi);
  enable(s, c.precisionLabel, c.precision, r.group == Group::Numeric, r.lo, r.hi);
  enable(s, c.scaleLabel, c.scale, r.group == Group::Numeric, r.scaleLo, r.scaleHi);
  if (r.group == Group::Numeric) setValue(s, c.scale, 0);
}

// Call this after applySizeRules for the same index. QSpinBox limits a value to its current range,
// so a length of 4000 would show as 2000 under the range for CHAR, and applySizeRules resets the
// scale to 0.
void showSizes(toolkit::Session& s, const SizeControls& c, int index, const qz::qzptd& type) {
  const Rule r = ruleOf(index);
  if (r.group == Group::Length) {
    setValue(s, c.length, type.length);
  } else if (r.group == Group::Numeric) {
    setValue(s, c.precision, type.precision);
    if (index == 1) setValue(s, c.scale, type.scale);
  }
}

void clearSizes(const toolkit::Session& s, const SizeControls& c) {
  for (toolkit::Control box : {c.length, c.precision, c.scale}) setValue(s, box, 0);
}

void readSizes(const toolkit::Session& s, const SizeControls& c, int index, qz::qzptd& type) {
  // A held or typed datatype carries its own sizes, so for an index past the table they are left
  // as they are.
  if (index >= kDatatypeCount) return;
  const Rule r = ruleOf(index);
  type.length = r.group == Group::Length ? value(s, c.length) : 0;
  type.precision = r.group == Group::Numeric ? value(s, c.precision) : 0;
  type.scale = r.group == Group::Numeric ? value(s, c.scale) : 0;
}

DatatypeChooser::DatatypeChooser(toolkit::Session& s, toolkit::Control poplist) : s_(s), view_(poplist) {
  const std::vector<std::string> items(kNames.begin(), kNames.end());
  tc::setItems(s_, view_, items);
}

int DatatypeChooser::set(const std::optional<qz::qzptd>& type) {
  held_.reset();
  const int index = type ? datatypeIndex(type->name) : 0;
  // Sizes do not count here: VARCHAR2 with length 20 still selects row 0, and its length is shown
  // through showSizes. An owner, a modifier or an unlisted name makes the type one to hold.
  if (!type || (type->owner.empty() && type->modifier.empty() && index < kDatatypeCount)) {
    select(index < kDatatypeCount ? index : 0);
    return index < kDatatypeCount ? index : 0;
  }
  held_ = type;
  tc::setSelected(s_, view_, {});
  // get builds the same text from held_ and compares, so an untouched field returns the held type
  // itself, not a parsed copy.
  tc::setText(s_, view_, qz::qzptdtext(*type, true));
  return kDatatypeOther;
}

int DatatypeChooser::get(std::optional<qz::qzptd>& type, bool sizes, common::MsgCode* refused) const {
  std::vector<int> rows;
  tc::selected(s_, view_, rows);
  std::string shown;
  tc::text(s_, view_, shown);
  const std::string chosen = held_ ? qz::qzptdtext(*held_, true)
                             : rows.empty() ? std::string()
                                            : std::string(datatypeName(rows.front()));
  // With the VARCHAR2 row selected, the text VARCHAR2(20) differs from the row's name and counts
  // as typed. Blank text does not, and falls back to the row or the held type.
  const bool typed = shown.find_first_not_of(" \t") != std::string::npos && shown != chosen;
  if (typed) {
    // What the user typed is the datatype, never the row left selected.
    common::MsgCode why = 0;
    std::optional<TypedDatatype> read = readTypedDatatype(shown, sizes, why);
    if (!read) {
      type.reset();
      if (refused) *refused = why;
      return kDatatypeRefused;
    }
    type = read->type;
    const int index = datatypeIndex(read->type.name);
    // A typed type with sizes of its own is reported as kDatatypeOther even when its name is
    // listed, so that readSizes does not replace those sizes with the boxes' values.
    return read->sized || !read->type.owner.empty() || !read->type.modifier.empty() ? kDatatypeOther : index;
  }
  if (rows.empty() || held_) {
    type = held_;
    return kDatatypeOther;
  }
  qz::qzptd t;
  t.name = std::string(datatypeName(rows.front()));
  type = t;
  return rows.front();
}

void DatatypeChooser::select(int index) {
  held_.reset();
  const int row = std::clamp(index, 0, kDatatypeCount - 1);
  tc::setSelected(s_, view_, std::span<const int>(&row, 1));
}

int DatatypeChooser::changed() {
  std::vector<int> rows;
  tc::selected(s_, view_, rows);
  // No selected row means no list item was picked, so the held type stays.
  if (rows.empty()) return kDatatypeOther;
  // A list item picked by the user replaces whatever was held.
  held_.reset();
  return rows.front();
}

}  // namespace dialogs
