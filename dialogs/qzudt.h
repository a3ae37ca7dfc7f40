// The datatype chooser: a poplist of the seventeen built-in datatypes that
// also shows one datatype outside the list (an object type, a REF), held by
// the chooser until a list item is picked. The size rules tell which of a
// dialog's length, precision and scale controls a choice enables, and in
// which ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "dbobjects/qzptd.h"
#include "toolkit/session.h"

namespace dialogs {

inline constexpr int kDatatypeCount = 17;
inline constexpr int kDatatypeOther = 17;  // the index of a held datatype
inline constexpr int kDatatypeRefused = -1;  // typed text that is no datatype

// The name of a list index (empty for 17 and beyond).
std::string_view datatypeName(int index);
// The index of a built-in name, 17 when it is none.
int datatypeIndex(std::string_view name);

// A datatype of the list by its name, with the sizes its index takes
// clamped into their ranges and the others 0.
qz::qzptd sizedDatatype(std::string_view name, std::int32_t length, std::int32_t precision, std::int32_t scale);

// A dialog's length, precision and scale controls (label and spin box each;
// a null handle is skipped).
struct SizeControls {
  toolkit::Control lengthLabel, length, precisionLabel, precision, scaleLabel, scale;
};
// Enables the controls the index takes, with their ranges; NUMBER's scale
// starts at 0.
void applySizeRules(toolkit::Session& s, const SizeControls& c, int index);
// Puts the datatype's sizes into the enabled controls of its index.
void showSizes(toolkit::Session& s, const SizeControls& c, int index, const qz::qzptd& type);
// Length, precision and scale back to 0, each raised to its box's least
// value: a new item starts from none of the sizes chosen before.
void clearSizes(const toolkit::Session& s, const SizeControls& c);
// The choice with the sizes its index takes from the controls.
void readSizes(const toolkit::Session& s, const SizeControls& c, int index, qz::qzptd& type);

class DatatypeChooser {
 public:
  DatatypeChooser(toolkit::Session& s, toolkit::Control poplist);
  toolkit::Control view() const { return view_; }
  // Shows a datatype: a list name selects its item; a datatype with an
  // owner (or a prefix) is held and shown as its text; none selects
  // VARCHAR2. The index shown is answered.
  int set(const std::optional<qz::qzptd>& type);
  // The choice: the index (17 for the held datatype) and a datatype of the
  // list name alone or the held one (none when nothing is held). Text typed
  // into the box is read as a datatype (`sizes`: whether the place takes
  // sizes): a list name alone answers its index, sizes typed with it answer
  // 17 with the sizes in the datatype; text that is no datatype answers
  // kDatatypeRefused, with the reason in `refused`.
  int get(std::optional<qz::qzptd>& type, bool sizes = true, common::MsgCode* refused = nullptr) const;
  // A list item picked: the held datatype goes.
  void select(int index);
  // Called on the poplist's change event: a picked list item drops what was
  // held. The index now shown.
  int changed();
  bool holds() const { return held_.has_value(); }

 private:
  toolkit::Session& s_;
  toolkit::Control view_;
  std::optional<qz::qzptd> held_;
};

}  // namespace dialogs
