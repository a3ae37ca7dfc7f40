// The conversion record: the state of one conversion run (the units, the
// masks that decide which items are applied, the log's name and texts) with
// the run's own resource handle on the "cv" resource file, through which its
// texts (and, for the window layer, its windows, alerts and menus) load.
//
// The record is shared: a run holds it, and the windows that borrow it
// (confirmation, options, summary) keep a weak reference, so that nothing
// writes into a record that is gone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }
namespace prefs { class Node; }

namespace qz {

class qzpcx;
class qzpns;
class qzpol;
class qzppu;
class qzprf;

// Presence bits of the conversion descriptor.
enum : std::uint32_t {
  kQzzcxLibrary = 0x1,     // convert an open library's units
  kQzzcxNamespace = 0x2,   // a namespace's units that belong to no library
  kQzzcxUnits = 0x4,       // a given list of units
  kQzzcxLogName = 0x8,
  kQzzcxAppend = 0x20,
  kQzzcxTitle = 0x40,
  kQzzcxLogText = 0x100,
  kQzzcxReportOnly = 0x400,
  kQzzcxMark = 0x800,      // mark every unit of the list with 3
};

struct qzzcxdesc {
  std::uint32_t mask = 0;
  qzpol* library = nullptr;
  qzpns* ns = nullptr;
  const std::vector<qzppu*>* units = nullptr;
  std::string_view logName;
  bool append = false;
  std::string_view title;
  std::string_view logText;
  bool reportOnly = false;
  bool mark = false;
};

// The twelve texts the report lines load once per record.
enum class qzzcxtext : std::uint8_t {
  Char, NoLength, NoValue, OutDefault, NewName, NoReturn, Overload, Err, At, Conv, Skip, Warn,
};

class qzzcx {
 public:
  qzzcx();
  ~qzzcx();
  qzzcx(const qzzcx&) = delete;
  qzzcx& operator=(const qzzcx&) = delete;

  qzpcx* cx = nullptr;
  qzpol* library = nullptr;
  qzpns* ns = nullptr;
  std::vector<qzppu*> units;  // filtered; the units are borrowed
  std::optional<std::string> logName;
  // The log name came from the library's name: it is made a plain file
  // name, and an existing file of that name is never silently replaced.
  bool derivedLogName = false;
  std::uint32_t autoMask = 0;  // kinds applied without asking
  std::uint32_t skipMask = 0;  // kinds never applied (tested first)
  std::unique_ptr<qzprf> resources;
  prefs::Node* resourceNode = nullptr;
  std::optional<std::string> title;
  std::optional<std::string> logText;
  bool append = false;
  std::array<std::optional<std::string>, 12> cached;
  std::array<bool, 12> cachedLoaded{};
};

// Makes the record; none when there is nothing to convert (no source bit,
// nothing pending) or it cannot be made (error pending).
std::shared_ptr<qzzcx> qzzcxcreate(common::Env& env, qzpcx& cx, const qzzcxdesc& desc);
// A unit's display name: its name, or its kind's word and derived name.
std::string qzzcxgpuname(common::Env& env, qzppu& unit);
// A text of the "cv" resources; none when the file lacks the key (no error).
std::optional<std::string> qzzcxsload(common::Env& env, qzzcx& record, std::string_view key);
// A cached text (loaded on first use).
const std::optional<std::string>& qzzcxcached(common::Env& env, qzzcx& record, qzzcxtext which);
// The item kinds of the eight option groups (CHAR, no length, OUT
// default, no value, TO_HVS_INTEGER, LENGTH, overloads, no RETURN): the
// only bits that stored options keep. A "convert all" of one run sets
// other bits too, which must not become lasting choices.
inline constexpr std::uint32_t kQzzcxGroupKinds = 0x2 | 0x4 | 0x8 | 0x20 | 0x10 | 0x80 | 0x40 | 0x800 |
                                                  0x1000 | 0x2000 | 0x4000 | 0x400;
inline constexpr std::uint32_t qzzcxstoredmask(std::uint32_t mask) { return mask & kQzzcxGroupKinds; }
// Sets the masks of a running record that a window borrows; false when the
// record is gone (its run or summary ended), and nothing is written.
bool qzzcxsetmasks(const std::weak_ptr<qzzcx>& record, std::uint32_t autoMask, std::uint32_t skipMask);

// The log name made a plain file name: no directories, no "..", lower case;
// "conversion" when nothing is left.
std::string qzzcxplainname(std::string_view name);

}  // namespace qz
