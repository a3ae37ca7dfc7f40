// The navigator's clipboard: program units in their stored form as one item
// of the private clipboard format (kind, count, length-prefixed records).
// Pasting checks the whole item and every record before it makes any unit,
// so a damaged item makes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "outline/outline.h"

namespace common { class Env; }
namespace qz {
class qzpcx;
class qzpns;
class qzppu;
}  // namespace qz

namespace nav {

class Navigator;

// The kind of an item of program units: the identity of the unit module.
inline constexpr std::uint32_t kClipUnits = common::msgcode("qzppu", 0);
// Nothing of this kind on the clipboard (paste leaves it unsaid).
inline constexpr common::MsgCode kOclNothing = common::msgcode("qzocl", 1);
// The item or one of its records is damaged.
inline constexpr common::MsgCode kOclDamaged = common::msgcode("qzocl", 2);

// The stored-form options units travel with.
inline constexpr std::uint32_t kClipMaskA = 0x80011541, kClipMaskB = 0x124;

// The item's bytes for the units, in order (empty with the error pending).
std::string clipItem(common::Env& env, std::span<qz::qzppu* const> units);
// Makes the units of an item's bytes in the namespace, in item order:
// kOclNothing for an item of no or another kind or no records, or a unit the
// user chose to keep rather than replace (nothing more made), kOclDamaged
// for a damaged item or record (nothing made), else the decoder's error.
common::MsgCode pasteItem(common::Env& env, qz::qzpcx& cx, qz::qzpns* ns, std::string_view bytes,
                          std::vector<qz::qzppu*>* made = nullptr);

// Over the system clipboard, for the nodes' units.
common::MsgCode copyUnits(Navigator& nav, const std::vector<outline::Node>& nodes);
// A clipboard without units is no error.
common::MsgCode pasteUnits(Navigator& nav, qz::qzpns* ns);
bool clipboardHolds(Navigator& nav, std::uint32_t kind);
// The paste bit (0x2000) of one selected node's enable word: on while the
// clipboard holds units, off otherwise.
void enableUnitsPaste(Navigator& nav, outline::NodeEventRecord& e);

}  // namespace nav
