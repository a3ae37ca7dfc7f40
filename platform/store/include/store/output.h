// An output a host may hand to library operations in place of a store
// session: table descriptions, rows and long fields are written to it
// instead of being stored. The host supplies the implementation; the store
// itself writes nothing to outputs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/msgcode.h"
#include "store/types.h"

namespace common {
class Env;
}

namespace store {

class RowOutput {
 public:
  virtual ~RowOutput() = default;
  // Each gives 0 or the code of the error it pushed.
  virtual common::MsgCode defineTable(common::Env& env, const TableDef& table) = 0;
  virtual common::MsgCode writeRow(common::Env& env, std::string_view table,
                                   std::span<const Column> columns, const Row& row) = 0;
  virtual common::MsgCode writeLong(common::Env& env, std::string_view table,
                                    std::uint32_t moduleId, std::uint32_t id, ByteView bytes) = 0;
};

}  // namespace store
