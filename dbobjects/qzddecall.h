// One call of a dictionary package entry at engine level: the argument list
// (native objects as checked ids of the session's handle table, names as
// texts, object-type numbers as NUMBERs) and the run. The ids live exactly
// as long as the call; datatype descriptors the run made and no row took
// over are freed when it ends.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "engine/types.h"
#include "engine/value.h"
#include "packages/builtin/bltargset.h"
#include "packages/builtin/blthandles.h"

namespace builtin { class PackageSession; }
namespace engine::vm {
class Session;
struct RunResult;
}  // namespace engine::vm

namespace qz {

class qzddecall {
 public:
  explicit qzddecall(builtin::PackageSession& packages);
  ~qzddecall();
  qzddecall(const qzddecall&) = delete;
  qzddecall& operator=(const qzddecall&) = delete;

  // An object the entry passes on to the package's rows (not owned); a null
  // object is passed as NULL.
  template <class T>
  void object(builtin::HandleKind kind, T* object) {
    addObject(kind, static_cast<void*>(object));
  }
  // A name; an empty one is NULL.
  void name(std::string_view text);
  void number(std::int64_t value);
  // A NULL NUMBER.
  void null() { addObject(builtin::HandleKind::RowContext, nullptr); }
  // An OUT or result slot: 0 HVS_INTEGER or 1 BOOLEAN (4 bytes), 4 VARCHAR2
  // (`size` bytes).
  std::size_t out(int datatype, std::size_t size = 4);

  std::size_t size() const { return set_.size(); }
  // Runs ENTRY of QNT_QZ; `result` is the row receiving a function's result.
  engine::vm::RunResult run(engine::vm::Session& engine, std::string_view entry,
                            std::optional<std::size_t> result = std::nullopt);
  const builtin::ArgumentSet& arguments() const { return set_; }
  // The IN arguments as engine values with their kinds, for an execution
  // context.
  std::span<const engine::vm::Value> values() const { return values_; }
  std::span<const engine::TypeKind> kinds() const { return kinds_; }
  std::int32_t integer(std::size_t row) const;

 private:
  void addObject(builtin::HandleKind kind, void* object);
  std::span<std::uint8_t> buffer(std::size_t size);

  builtin::PackageSession& packages_;
  builtin::ArgumentSet set_;
  std::deque<std::vector<std::uint8_t>> buffers_;
  std::vector<std::pair<builtin::HandleId, builtin::HandleKind>> ids_;
  std::vector<builtin::HandleId> datatypesBefore_;
  std::vector<engine::vm::Value> values_;
  std::vector<engine::TypeKind> kinds_;
  common::ErrorStack scratch_;
};

}  // namespace qz
