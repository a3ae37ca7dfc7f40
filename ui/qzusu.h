// Suppression records: per window module, the controls removed from its
// windows as they load, and bits a host keeps with the module for itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace ui {

class UiContext;
struct SuppressionRecord;

inline constexpr common::MsgCode kUsuNoWindow = common::msgcode("qzusu", 2);
inline constexpr common::MsgCode kUsuBadIndex = common::msgcode("qzusu", 3);

inline constexpr std::uint32_t kUsuWindow = 0x1, kUsuBits = 0x2;
struct SuppressDescriptor {
  std::uint32_t mask = 0;
  common::MsgCode window = 0;  // kUsuWindow: the module's identity code
  std::uint32_t bits = 0;      // kUsuBits: the host's suppressed bits
};

// ORs the bits into the module's record, making the record when it has none
// (qzusu 2 without a window).
common::MsgCode qzususuppress(UiContext& ui, const SuppressDescriptor& d);
// Marks control index (0 to 31, else qzusu 3) of the module's windows for
// removal.
common::MsgCode qzusuvwsuppress(UiContext& ui, common::MsgCode window, int index);
// Removes the marked controls of a window that just loaded: each goes from
// its layout and is destroyed, and its entry becomes a null handle.
common::MsgCode qzusuwnsuppress(UiContext& ui, common::MsgCode window, std::span<toolkit::Control> controls);
SuppressionRecord* qzusufind(UiContext& ui, common::MsgCode window);
// The controls a site takes out of the dialogs, as the host's setting gives
// them: entries "module:index,index..." separated by ';' (a module is its
// five-letter name, an index 0 to 31). A text that is not valid marks
// nothing and pushes qzucx 15 naming the setting.
common::MsgCode qzususetting(UiContext& ui, std::string_view setting, std::string_view text);
// Reads the record: kUsuWindow its module, kUsuBits the host's bits.
void qzusuget(const SuppressionRecord& r, SuppressDescriptor& d);

}  // namespace ui
