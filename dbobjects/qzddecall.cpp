// One call of a dictionary package entry at engine level: the argument list.
#include "dbobjects/qzddecall.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/errors.h"
#include "core/number.h"
#include "engine/vm.h"
#include "packages/builtin/bltsession.h"

namespace qz {

using builtin::HandleKind;
using engine::native::ArgMode;

namespace {
constexpr std::size_t kNumberBuffer = 22;
}

// Records which datatype ids exist before the run, so that the destructor can tell this call's
// leftovers from those of an enclosing call.
qzddecall::qzddecall(builtin::PackageSession& packages)
    : packages_(packages), datatypesBefore_(packages.handles().ids(HandleKind::Datatype)) {}

qzddecall::~qzddecall() {
  builtin::HandleTable& table = packages_.handles();
  // Drops the ids only; the objects behind them belong to the caller.
  for (const auto& [id, kind] : ids_) table.take(id, kind);
  // Descriptors made during this call that no row took over (a nested
  // call's snapshot holds the enclosing call's, which stay).
  for (builtin::HandleId id : table.ids(HandleKind::Datatype)) {
    // With 5 in the snapshot and 5 and 8 in the table, only 8 is freed.
    if (std::find(datatypesBefore_.begin(), datatypesBefore_.end(), id) == datatypesBefore_.end())
      table.take(id, HandleKind::Datatype);
  }
}

// At least one byte is allocated, so an empty name still has a real address. The deque keeps
// earlier spans valid while later rows are added.
std::span<std::uint8_t> qzddecall::buffer(std::size_t size) {
  buffers_.emplace_back(std::max<std::size_t>(size, 1), 0);
  return buffers_.back();
}

void qzddecall::addObject(HandleKind kind, void* object) {
  if (!object) {
    // A null object gets no id in the table; its row is a NULL of the same NUMBER type as an id.
    set_.add({3, ArgMode::In, true, buffer(kNumberBuffer), true, 0, 0}, scratch_);
    values_.push_back(engine::vm::Value::null());
    kinds_.push_back(engine::TypeKind::Number);
    return;
  }
  // Not owned: an aliasing pointer without a control block.
  const builtin::HandleId id = packages_.handles().add(kind, std::shared_ptr<void>(std::shared_ptr<void>(), object));
  ids_.emplace_back(id, kind);
  number(id);
}

void qzddecall::name(std::string_view text) {
  std::span<std::uint8_t> b = buffer(text.size());
  std::memcpy(b.data(), text.data(), text.size());
  set_.add({4, ArgMode::In, text.empty(), b, true, static_cast<std::uint32_t>(text.size()), 0}, scratch_);
  values_.push_back(engine::vm::Value::text(text));
  kinds_.push_back(engine::TypeKind::Varchar);
}

void qzddecall::number(std::int64_t value) {
  const core::NumberBytes n = core::Number::fromInt64(value).toPrefixedBytes();
  std::span<std::uint8_t> b = buffer(kNumberBuffer);
  // The buffer has a fixed size, so the row carries the length actually used.
  std::copy(n.bytes().begin(), n.bytes().end(), b.begin());
  set_.add({3, ArgMode::In, false, b, true, static_cast<std::uint32_t>(n.bytes().size()), 0}, scratch_);
  values_.push_back(engine::vm::Value::integer(value));
  kinds_.push_back(engine::TypeKind::Number);
}

// The returned row index is what run() takes as `result` and integer() reads. An OUT row adds
// nothing to values_ or kinds_, so those indexes match the rows only while no OUT row precedes
// them.
std::size_t qzddecall::out(int datatype, std::size_t size) {
  set_.add({datatype, ArgMode::Out, true, buffer(size), true, 0, 0}, scratch_);
  return set_.size() - 1;
}

// A NULL row or one shorter than 4 bytes reads as 0, the same as a stored 0.
std::int32_t qzddecall::integer(std::size_t row) const {
  std::int32_t v = 0;
  const auto b = set_.bytes(row);
  if (!set_.isNull(row) && b.size() >= 4) std::memcpy(&v, b.data(), 4);
  return v;
}

engine::vm::RunResult qzddecall::run(engine::vm::Session& engine, std::string_view entry,
                                     std::optional<std::size_t> result) {
  return set_.run(engine, "QNT_QZ", entry, result);
}

}  // namespace qz
