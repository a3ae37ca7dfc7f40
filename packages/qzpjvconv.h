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
// The same for the reference in field k of a record argument (the ID of a
// JOBJECT or JCLASS, a JMETHOD's ID).
qzpjvref qzpjvref_at(const engine::native::RecordView& record, std::size_t k);

}  // namespace qz
