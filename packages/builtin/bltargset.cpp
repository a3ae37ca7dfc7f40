// Argument sets: native code runs a Halvec entry point with arguments of its own.
#include "packages/builtin/bltargset.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/vm.h"

namespace builtin {

common::MsgCode ArgumentSet::add(const ArgRow& row, common::ErrorStack& errors) {
  engine::native::EntryArgument& a = rows_.emplace_back();
  a.null = row.null;
  a.extra = row.extra;
  if (!row.datatype) {
    errors.push(kNoDatatype);
    return kNoDatatype;
  }
  // The range is checked before the cast, so that externalType sees only 0 to 8.
  if (*row.datatype < 0 || *row.datatype > 8) {
    errors.push(kBadDatatype);
    return kBadDatatype;
  }
  a.type = engine::native::externalType(static_cast<engine::native::ArgType>(*row.datatype));
  // A row without a buffer passes with an empty span; only a buffer that was given and has no
  // bytes is refused.
  if (row.hasBuffer && row.buffer.empty()) {
    errors.push(kNoBuffer);
    return kNoBuffer;
  }
  a.buffer = row.buffer;
  // The length is held to the buffer: 50 claimed over 20 bytes becomes 20.
  a.length = std::min<std::uint32_t>(row.length, static_cast<std::uint32_t>(row.buffer.size()));
  return 0;
}

engine::vm::RunResult ArgumentSet::run(engine::vm::Session& session, std::string_view unit, std::string_view entry,
                                       std::optional<std::size_t> result) {
  std::vector<engine::native::EntryArgument> args;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The result row is no argument, so later rows move down one: with three rows and result 1,
    // args holds rows 0 and 2. The loop after the call skips the same row to keep k in step.
    if (result && *result == i) continue;
    args.push_back(rows_[i]);
  }
  engine::native::EntryArgument* res = result && *result < rows_.size() ? &rows_[*result] : nullptr;
  engine::vm::RunResult r = session.callEntry(unit, entry, args, res);
  // OUT values back into the rows.
  for (std::size_t i = 0, k = 0; i < rows_.size(); ++i) {
    if (result && *result == i) continue;
    // The copies view the same buffers as the rows, so only length and null need copying back; the
    // result row was passed by pointer.
    rows_[i].length = args[k].length;
    rows_[i].null = args[k].null;
    ++k;
  }
  return r;
}

}  // namespace builtin
