// Qualified names as typed in commands: an absolute or relative path of
// parts (LIB/UNIT, OWNER.NAME), each part quoted or plain, with the text as
// typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// Text forms of a name (qzisngname): 4 the last part, 0x10 the whole path;
// 0x40 quoted parts kept in double quotes; 0x80 unquoted parts upper-cased.
enum : int { kQzisnLast = 0x4, kQzisnPath = 0x10, kQzisnQuotes = 0x40, kQzisnUpper = 0x80 };

struct qzisn {
  bool absolute = false;
  std::vector<std::string> parts;
  std::vector<bool> quoted;  // one per part
  std::string typed;         // the name exactly as typed
};

// The text of a name in a form; none (with qzisn 4 or 2 pushed) for a form
// with bits other than 4, 0x10, 0x40, 0x80 and 0x200, or with both 4 and 0x10.
// A relative name without parts gives no text for the path.
std::optional<std::string> qzisngname(common::Env& env, int form, const qzisn& name, char separator = '/');
// Appends one part to a text being built.
void qzisnputpart(std::string& out, const std::string& part, bool quoted, bool quoteOption, bool upperOption);

inline constexpr common::MsgCode kQzisnNothing = common::msgcode("qzisn", 2);
inline constexpr common::MsgCode kQzisnBadForm = common::msgcode("qzisn", 4);

}  // namespace qz
