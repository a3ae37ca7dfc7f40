// Handles of the remote debugger: the numbers the Java front end holds for
// a session context and for the records of a stop (values, packages, host
// objects). A handle is an id in one process-wide registry, never an
// address: the low 20 bits are a slot, the high 12 bits the slot's
// generation, which changes each time the slot is freed. A handle of a
// freed record (an earlier stop, an earlier package list), of another
// session, of another kind, or a made-up number finds nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace qz {

enum class qzbhdkind : std::uint8_t { Session = 1, Value = 2, Package = 3, HostObject = 4 };

// A new id for the record, owned by `owner` (the debugger session; null for
// session handles); 0 when every slot is taken.
std::uint32_t qzbhdadd(qzbhdkind kind, void* record, const void* owner);
// Frees the id (nothing for 0 or an id that is not live).
void qzbhdremove(std::uint32_t id);
// The record of a live id of that kind and owner, else null.
void* qzbhdfind(std::uint32_t id, qzbhdkind kind, const void* owner);
// Runs `use` with the record while the registry is locked, so that a
// record removed on another thread cannot go away meanwhile; false when the
// id finds nothing. `use` must not add or remove handles.
bool qzbhdwith(std::uint32_t id, qzbhdkind kind, const std::function<void(void*)>& use);
// Live ids (for tests and leak checks).
std::size_t qzbhdcount();

template <class T>
T* qzbhdget(std::uint32_t id, qzbhdkind kind, const void* owner) {
  return static_cast<T*>(qzbhdfind(id, kind, owner));
}

}  // namespace qz
