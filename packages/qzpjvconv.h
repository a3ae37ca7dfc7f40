// Java values to and from the arguments of a native call: the range,
// whole-number and class checks that decide whether a Halvec value may be
// passed, and the results written back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/native.h"
#include "packages/qzpjv.h"

namespace qz {

// Reads the argument at `index` as a value of `type` (codes 0..9, 11, 12;
// 11 and 12 read the class reference or class name in the next slot) and
// advances `index` past what it read. Errors name `position`, one higher
// while the state's position offset is 1.
qzpjvvalue qzpjvpopvalue(qzpjv& jv, engine::native::NativeCall& call, std::size_t& index, std::uint8_t type,
                         int position);
// Writes a value (codes 0..9, 13) into the argument or result at `index`.
void qzpjvpushvalue(engine::native::NativeCall& call, std::size_t index, const qzpjvvalue& value);

// A handle argument as a reference; NULL gives 0.
qzpjvref qzpjvref_at(engine::native::NativeCall& call, std::size_t index);
// The reference in field k of a record argument held as other than a whole
// number (a decimal); the next one's slow path.
qzpjvref qzpjvref_number(const engine::native::RecordView& record, std::size_t k);
// The reference in field k of a record argument (the ID of a JOBJECT or
// JCLASS, a JMETHOD's ID); inline, as a call by id reads three of them.
inline qzpjvref qzpjvref_at(const engine::native::RecordView& record, std::size_t k) {
  // As a handle argument reads: a whole number is the id; a value that is
  // no id names no reference.
  if (std::int64_t v = 0; record.getWhole(k, v)) return v < 0 ? ~qzpjvref{0} : static_cast<qzpjvref>(v);
  return record.isNull(k) ? 0 : qzpjvref_number(record, k);
}

}  // namespace qz
