// The engine callback vector a session hands to the engine: twelve callback
// slots, read and written through a one-word presence mask.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }
namespace db { class Host; }

namespace qz {

class qzpcx;
class qzpns;
class qzpli;
class qzppu;
struct qzpbvattrs;
struct qzpnsr;

// What the information slot tells of a host variable.
struct qzpcbinfo {
  std::uint32_t datatype = 0;
  std::int32_t size = 0;  // widened with sign
  std::uint32_t mode = 0;
  std::uint32_t word = 0;
  std::uint16_t attr1 = 0, attr2 = 0;
};

// Where a host variable's value lives: its buffer, the address of its
// current length, of its indicator (-1 null), and the buffer's size.
struct qzpcbbuffer {
  std::uint8_t* data = nullptr;
  std::int16_t* length = nullptr;
  std::int16_t* indicator = nullptr;
  std::int32_t size = 0;
};

// Slot 0, bind reference: the number of the host variable a name names;
// nonzero when there is none.
using qzpcbbvref = std::function<common::MsgCode(common::Env&, qzpcx&, std::string_view name,
                                                 std::uint32_t& number)>;
// Slot 1, bind direction: the mode a compile found for a variable (1 in,
// 2 out, 3 both).
using qzpcbbvdir = std::function<common::MsgCode(common::Env&, qzpcx&, std::uint32_t number,
                                                 std::uint32_t mode)>;
// Slot 2, bind information: a variable's datatype, size, mode and attributes.
using qzpcbbvinfo = std::function<common::MsgCode(common::Env&, qzpcx&, std::uint32_t number,
                                                  qzpcbinfo&)>;
// Slot 3, bind lookup (tool sessions): a variable's properties as its
// descriptor selects them.
using qzpcbbvlookup = std::function<common::MsgCode(common::Env&, qzpcx&, std::uint32_t number,
                                                    qzpbvattrs&)>;
// Slot 4, bind value read: where a variable's value lives.
using qzpcbbvget = std::function<common::MsgCode(common::Env&, qzpcx&, std::uint32_t number,
                                                 qzpcbbuffer&)>;
// Slot 5, bind value write: stores a value (indicator -1: null) and sets
// the result word (0 when stored).
using qzpcbbvset = std::function<common::MsgCode(common::Env&, qzpcx&, std::uint32_t number,
                                                 std::span<const std::uint8_t> value,
                                                 std::int16_t indicator, std::int32_t& result)>;
// Slots 6 and 7: executing and fetching a cursor of a host connection of
// the older cursor interface; 0 or the error number.
using qzpcbexecute = std::function<int(common::Env&, qzpcx&, db::Host&, int cursor)>;
using qzpcbfetch = std::function<int(common::Env&, qzpcx&, db::Host&, int cursor, int rows)>;
// Slot 8, the object finder name resolution asks before it walks a
// namespace's attached libraries: a library item of that name and kind
// (with its library, record type and the item's own kind), or nullptr.
using qzpcbobfind = std::function<void*(common::Env&, qzpcx&, qzpns&, qzpli*& library,
                                        std::string_view name, std::uint32_t kind,
                                        std::uint32_t& type, std::uint32_t& itemKind)>;
// Slot 9, the object loader: the program unit of a resolution record that
// names a library item or a host object, or nullptr.
using qzpcbobload = std::function<qzppu*(common::Env&, qzpcx&, qzpnsr&)>;
// Slots 10 and 11 are kept for later use; nothing calls them.
using qzpcbreserved = std::function<void()>;
// True when an attached library of the session bears the name; generated
// library names skip such names.
using qzpcblibnamed = std::function<bool(common::Env&, qzpcx&, std::string_view)>;

// The twelve slots in slot order.
struct qzpcbslots {
  qzpcbbvref bvref;        // 0
  qzpcbbvdir bvdir;        // 1
  qzpcbbvinfo bvinfo;      // 2
  qzpcbbvlookup bvlookup;  // 3
  qzpcbbvget bvget;        // 4
  qzpcbbvset bvset;        // 5
  qzpcbexecute execute;    // 6
  qzpcbfetch fetch;        // 7
  qzpcbobfind obfind;      // 8
  qzpcbobload obload;      // 9
  qzpcbreserved reserved10;
  qzpcbreserved reserved11;
};

struct qzpcb : qzpcbslots {
  qzpcblibnamed libraryNamed;
  bool toolForm = false;
};

// Mask bits of the twelve slots, slot 0 first.
inline constexpr std::array<std::uint32_t, 12> kQzpcbBits = {
    0x1, 0x2, 0x4, 0x100, 0x8, 0x10, 0x200, 0x400, 0x800, 0x1000, 0x20, 0x40};

// The descriptor of qzpcbset and qzpcbget: the slots its mask names.
struct qzpcbattrs : qzpcbslots {
  std::uint32_t mask = 0;
};

// Fills the session's defaults: the host-variable slots over the session's
// host variables (the lookup slot only for a tool session), execute and
// fetch over the cursor interface, the finder over the namespace's open
// library; slots 9 to 11 empty.
void qzpcbinit(qzpcb& cb, bool toolSession);
// Copies the slots named by the mask in (set) or out (get).
common::MsgCode qzpcbset(common::Env& env, qzpcb& cb, const qzpcbattrs& attrs);
common::MsgCode qzpcbget(common::Env& env, const qzpcb& cb, qzpcbattrs& attrs);

// No host variable has that number (pushed) or name (returned only).
inline constexpr common::MsgCode kQzpcbNoNumber = common::msgcode("qzpcb", 1);
inline constexpr common::MsgCode kQzpcbNoName = common::msgcode("qzpcb", 2);

}  // namespace qz
