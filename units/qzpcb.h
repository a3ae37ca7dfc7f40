// The engine callback vector a session hands to the engine: twelve callback
// slots, read and written through a one-word presence mask.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpns;
class qzpli;
class qzppu;
struct qzpnsr;

using qzpcbfn = void (*)();

// Slot 8, the object finder name resolution asks before it walks a
// namespace's attached libraries: a library item of that name and kind
// (with its library, record type and the item's own kind), or nullptr.
using qzpcbobfind = std::function<void*(common::Env&, qzpcx&, qzpns&, qzpli*& library,
                                        std::string_view name, std::uint32_t kind,
                                        std::uint32_t& type, std::uint32_t& itemKind)>;
// Slot 9, the object loader: the program unit of a resolution record that
// names a library item or a host object, or nullptr.
using qzpcbobload = std::function<qzppu*(common::Env&, qzpcx&, qzpnsr&)>;
// True when an attached library of the session bears the name; generated
// library names skip such names.
using qzpcblibnamed = std::function<bool(common::Env&, qzpcx&, std::string_view)>;

struct qzpcb {
  std::array<qzpcbfn, 12> slots{};
  qzpcbobfind obfind;  // slot 8
  qzpcbobload obload;  // slot 9
  qzpcblibnamed libraryNamed;
  bool toolForm = false;
};

// Mask bits of the twelve slots, slot 0 first.
inline constexpr std::array<std::uint32_t, 12> kQzpcbBits = {
    0x1, 0x2, 0x4, 0x100, 0x8, 0x10, 0x200, 0x400, 0x800, 0x1000, 0x20, 0x40};

struct qzpcbattrs {
  std::uint32_t mask = 0;
  std::array<qzpcbfn, 12> slots{};
  qzpcbobfind obfind;  // with bit 0x800
  qzpcbobload obload;  // with bit 0x1000
};

// Empties the vector; the tool form is remembered for the engine.
void qzpcbinit(qzpcb& cb, bool toolSession);
// Copies the slots named by the mask in (set) or out (get).
common::MsgCode qzpcbset(common::Env& env, qzpcb& cb, const qzpcbattrs& attrs);
common::MsgCode qzpcbget(common::Env& env, const qzpcb& cb, qzpcbattrs& attrs);

}  // namespace qz
