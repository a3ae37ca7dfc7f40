// Applying conversion items: each item's edit is made in the unit's own
// text and stored, the item marked applied, and the positions of the items
// after the edit moved so that they still point at their constructs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/msgcode.h"
#include "convert/qzpcv.h"

namespace common { class Env; }

namespace qz {

class qzppu;

// Result bits of converting a unit.
enum : int {
  kQzpcvConverted = 1,  // an item was applied and the unit recompiled
  kQzpcvMessages = 2,   // the unit has compile messages afterwards
  kQzpcvFailed = 4,     // failure, error pending
};

// Converts one unit: every applicable item goes to the procedure (which
// decides by calling qzpcviconvert) or, without one, is applied. Items that
// only report, are applied already or lost their construct to an earlier
// edit are passed by. A batch run (no one looks at the text meanwhile)
// edits the text as lines and stores it once, at the end.
int qzpcvpuconvert(common::Env& env, qzppu& unit, const qzpcvproc& proc, bool batch = false);
// Applies one item. An item that cannot be applied where it stands (no
// construct there, outside the unit's text, a report-only kind) leaves the
// text alone and stays unapplied; 0 is returned.
common::MsgCode qzpcviconvert(common::Env& env, qzppu& unit, qzpcv& item);

// What a view of the source selects for an item (character offset and
// length in the unit's text): the default, constraint or LENGTH call the
// edit replaces, the token a replacement takes, for %TYPE and %ROWTYPE the
// name that ends at the item's position, and for the other insertions the
// empty place itself. None when the position is not in the text.
struct qzpcvselection {
  std::size_t offset = 0;
  std::size_t length = 0;
};
std::optional<qzpcvselection> qzpcvselect(std::string_view text, const qzpcv& item);

// Compile messages the conversion shows: all but the summary (0) and the
// tolerance notices (215, 230, 503).
bool qzpcvshown(std::uint32_t messageNumber);

}  // namespace qz
