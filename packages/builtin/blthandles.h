// Per-session handle table of the built-in packages. Native objects that
// Halvec code holds (files, lists, resource files, connections, cursors,
// stored-procedure states, test handles) are never handed out as
// addresses: code gets an id that names the object's kind, its slot and
// the slot's generation, so a closed, destroyed or made-up id is refused
// instead of being used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace builtin {

enum class HandleKind : std::uint8_t {
  File = 1,
  List = 2,
  ResourceFile = 3,
  Connection = 4,
  Cursor = 5,
  StoredProcedure = 6,
  TestHandle = 7,
  // What the dictionary package's entries pass back to native code.
  RowCallback = 8,
  RowContext = 9,
  StoredUnit = 10,
  Trigger = 11,
  MessageList = 12,
  Datatype = 13,
  // QNT_FFI's loaded libraries and registered functions.
  ForeignLibrary = 14,
  ForeignFunction = 15,
};
inline constexpr int kHandleKinds = 16;

// Never 0: a zero or NULL handle is "no object".
using HandleId = std::int64_t;

class HandleTable {
 public:
  // Called for each object still held when the table is released (session
  // teardown), before the object itself is dropped: closes, logs off.
  using Release = std::function<void(void* object)>;

  HandleTable() = default;
  ~HandleTable() { releaseAll(); }
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Keeps the object and answers its id.
  HandleId add(HandleKind kind, std::shared_ptr<void> object);
  template <class T>
  HandleId add(HandleKind kind, std::shared_ptr<T> object) {
    return add(kind, std::static_pointer_cast<void>(std::move(object)));
  }
  // The object the id names, or null when the id is not a live handle of
  // that kind.
  void* find(HandleId id, HandleKind kind) const;
  template <class T>
  T* get(HandleId id, HandleKind kind) const {
    return static_cast<T*>(find(id, kind));
  }
  // Gives the object up (its slot's id is dead from now on); null when the
  // id is not a live handle of that kind. No release callback runs: the
  // caller closes what it took.
  std::shared_ptr<void> take(HandleId id, HandleKind kind);
  // How many handles of a kind are live.
  std::size_t live(HandleKind kind) const;
  // The live ids of a kind, oldest first.
  std::vector<HandleId> ids(HandleKind kind) const;

  void setRelease(HandleKind kind, Release release);
  // Releases every live handle, newest first (a cursor before the
  // connection it was opened on), through its kind's callback.
  void releaseAll();

 private:
  struct Slot {
    HandleKind kind{};
    std::uint16_t generation = 0;
    std::shared_ptr<void> object;
  };
  const Slot* slotOf(HandleId id, HandleKind kind) const;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> order_;  // slots in the order they were filled
  Release release_[kHandleKinds];
};

}  // namespace builtin
