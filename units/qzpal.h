// Attached libraries: a library opened for reading in a namespace, so that
// names the namespace resolves find its items (after the namespace's own
// units, before its parent) and load them as units when they are needed.
// Detaching destroys every unit loaded from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/location.h"
#include "common/msgcode.h"
#include "units/qzpli.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpns;
struct qzpnsqname;

class qzpal {
 public:
  qzpal();
  ~qzpal();
  qzpal(const qzpal&) = delete;
  qzpal& operator=(const qzpal&) = delete;

  qzpcx* session = nullptr;
  qzpns* ns = nullptr;
  std::uint32_t placement = 1;  // 0 front, 1 appended, 2 after a position
  std::unique_ptr<qzpli> storage;
  std::optional<std::string> givenName;
  // The library's name, as resolution and attachment compare it.
  const std::string& name() const;
};

enum : std::uint32_t {
  kQzpalNamespace = 0x1,
  kQzpalLibrary = 0x2,     // get: the storage's properties; set: qzpliset on it
  kQzpalPlacement = 0x4,
  kQzpalItems = 0x8,
  kQzpalSession = 0x10,
  kQzpalStorage = 0x20,
  kQzpalName = 0x40,
  kQzpalPath = 0x80,
  kQzpalLocation = 0x200,
  kQzpalCallerWord = 0x1000,
  kQzpalGivenName = 0x4000,
  kQzpalVersion = 0x20000,
};
struct qzpalattrs {
  std::uint32_t mask = 0;
  qzpns* ns = nullptr;            // default: the current namespace
  std::string name;
  common::LocationRef location;
  std::uint32_t placement = 1;
  long position = 0;              // with placement 2
  std::string givenName;
  // Read by qzpalget only.
  qzpcx* session = nullptr;
  qzpli* storage = nullptr;
  const std::vector<qzplic>* items = nullptr;
  std::string path;               // the namespace's path, "/" and the name
  std::uint32_t callerWord = 0;
  std::uint32_t version = 0;      // MOD_VER
  // With kQzpalLibrary: the storage's descriptor, read by qzpalget and
  // handed to qzpliset by qzpalset.
  qzpliattrs library;
};

// Opens the library for reading and attaches it; none with the error on
// the stack (qzpal 5: a library of that name is attached here or above).
// Names the namespace resolved before are resolved again; units loaded
// earlier from other libraries under the item names go.
qzpal* qzpalcreate(common::Env& env, qzpcx& cx, const qzpalattrs& attrs);
// Destroys the units loaded from the library, forgets its items, takes it
// out of its namespace and closes it.
common::MsgCode qzpaldestroy(common::Env& env, qzpal* library);
// The properties the mask names; a library without storage gives an empty
// item list after pushing kQzpalNoItems. A null library: kQzpalNoLibrary.
common::MsgCode qzpalget(common::Env& env, const qzpal* library, qzpalattrs& attrs);
// Renames the library's storage (kQzpalName, database libraries only) or
// sets the storage's properties (kQzpalLibrary). The namespace, placement,
// items and location cannot be set: kQzpalRefused, nothing changed.
common::MsgCode qzpalset(common::Env& env, qzpal* library, const qzpalattrs& attrs);
// Detaches every library of the namespace, last first.
common::MsgCode qzpalshutdown(common::Env& env, qzpns& ns);
// The attached library of that name (case-sensitive) in the namespace, last
// attached first, and with `climb` in its parents (not in a tool session).
qzpal* qzpns10alfind(common::Env& env, qzpns& ns, std::string_view name, bool climb);
qzpal* qzpns00allfind(common::Env& env, qzpns& ns, std::string_view name);
// The position of the attached library named by the name's last part
// (upper-cased unless quoted); none: qzpns 9 with the name, and the index is
// the number of attached libraries.
common::MsgCode qzpnsalindex(common::Env& env, qzpns& ns, const qzpnsqname& name,
                             std::size_t& index);
// True when any namespace of the session has a library of that name attached.
bool qzpalnamed(qzpcx& cx, std::string_view name);
// Deletes the database library of that name from its storage: refused
// (kQzpalInUse with its name) while the session has it attached or open;
// a failed deletion is kQzpalNotDeleted over the store's own error.
common::MsgCode qzpallremove(common::Env& env, qzpcx& cx, std::string_view name);

// The load guard of the session: take it (release false) for a unit of that
// kind and name before loading it, release it after. Taking a guard that is
// held gives kQzpalLoading without pushing it; releasing one that is not
// held pushes kQzpalNotGuarded. The same name with another kind is another
// guard.
common::MsgCode qzpallck(common::Env& env, qzpcx& cx, std::uint32_t kind, std::string_view name,
                         bool release);

inline constexpr common::MsgCode kQzpalNoMemory = common::msgcode("qzpal", 1);
inline constexpr common::MsgCode kQzpalDetach = common::msgcode("qzpal", 2);
inline constexpr common::MsgCode kQzpalAttached = common::msgcode("qzpal", 5);
inline constexpr common::MsgCode kQzpalInUse = common::msgcode("qzpal", 6);
inline constexpr common::MsgCode kQzpalNotDeleted = common::msgcode("qzpal", 7);
inline constexpr common::MsgCode kQzpalNoItems = common::msgcode("qzpal", 8);
inline constexpr common::MsgCode kQzpalLoading = common::msgcode("qzpal", 9);
inline constexpr common::MsgCode kQzpalNotGuarded = common::msgcode("qzpal", 10);
inline constexpr common::MsgCode kQzpalNoLibrary = common::msgcode("qzpal", 11);
inline constexpr common::MsgCode kQzpalRefused = common::msgcode("qzpal", 12);
inline constexpr common::MsgCode kQzpalExecutable = common::msgcode("qzpal", 15);
inline constexpr common::MsgCode kQzpalNoDescriptor = common::msgcode("qzpal", 13);

}  // namespace qz
