// Namespaces: named registries of program units, attached libraries and open
// libraries, forming a tree below the session's roots (the root namespace
// and, under it, the owners' namespace). A namespace owns its children and
// its units. Names the engine asks for are resolved through a namespace:
// its own units first, then its libraries, then its parent; each answer is
// kept in the namespace as a resolution record (qzpnsr), package bodies in
// a table of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/list.h"
#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzpal;
class qzpol;
class qzpli;
class qzpns;

// Resolution record types.
enum : std::uint32_t {
  kQzpnsrUnit = 0,         // a unit of the session
  kQzpnsrAttached = 1,     // an item of an attached library
  kQzpnsrOpenLibrary = 2,  // an item of the namespace's own open library
  kQzpnsrParent = 3,       // borrowed from the parent namespace
  kQzpnsrDebugStub = 5,    // a debug stub, known to the engine by its plain name
};

// One answer of name resolution.
struct qzpnsr {
  std::string engineName;  // for a borrowed record: the parent record's
  qzppu* unit = nullptr;   // types 0 and 5, and once an item is loaded
  void* item = nullptr;    // library item (types 1, 2) or host object
  qzpnsr* borrowed = nullptr;  // type 3: the parent's record
  qzpli* library = nullptr;
  qzpns* ns = nullptr;     // where the record was made (type 3: where found)
  std::uint32_t type = kQzpnsrUnit;
  std::uint32_t kind = 0;  // the kind asked for
};

using qzpnsrtable = std::unordered_map<std::string, std::unique_ptr<qzpnsr>>;

// An item deleted from the open library that owns the namespace and not
// yet removed from its storage.
struct qzpnsdeleted {
  std::string name;
  std::uint32_t kind = 0;
};

enum : std::uint32_t { kQzpnsDestroying = 0x1 };

class qzpns {
 public:
  qzpcx* session = nullptr;
  qzpns* parent = nullptr;
  std::optional<std::string> name;  // none for a root
  common::List<qzppu> units;
  common::List<qzpal> attached;  // in resolution order
  common::List<qzpol> open;
  std::vector<std::unique_ptr<qzpns>> children;
  common::ObserverList observers;
  std::vector<qzpnsdeleted> deleted;
  std::uintptr_t owner = 0;  // the open library of a library namespace
  std::optional<std::string> qualifier;
  qzpnsrtable resolutions;      // every kind but package bodies
  qzpnsrtable bodyResolutions;  // package bodies
  std::uint32_t flags = 0;
};

// Namespace events.
enum : std::uint32_t {
  kQzpnsEvCurrent = 0x2,
  kQzpnsEvDestroy = 0x4,
  kQzpnsEvChild = 0x8,
  kQzpnsEvRenamed = 0x10,
};

enum : std::uint32_t {
  kQzpnsName = 0x1,
  kQzpnsParent = 0x4,
  kQzpnsObservers = 0x8,
  kQzpnsChildren = 0x10,
  kQzpnsUnits = 0x20,
  kQzpnsAttached = 0x40,
  kQzpnsOwnSession = 0x80,
  kQzpnsOwner = 0x100,
  kQzpnsOpen = 0x400,
  kQzpnsQualifier = 0x10000,
};
struct qzpnsattrs {
  std::uint32_t mask = 0;
  const char* name = nullptr;
  std::size_t nameLength = 0;  // 0: up to the terminator
  qzpns* parent = nullptr;
  std::uintptr_t owner = 0;
  const char* qualifier = nullptr;
};

// Makes a namespace and adds it to the session's namespace list. The first
// namespace of a session needs neither name nor parent; later ones need
// both (qzpns 3, 4; a null parent is qzpns 10, a name the parent already
// has qzpns 6). The parent's observers hear event 0x8.
qzpns* qzpnscreate(common::Env& env, qzpcx& cx, const qzpnsattrs& attrs);
// Destroys the units (last first), then the children, tells the observers
// (event 0x4) first and hands "current" to the parent when it was current.
common::MsgCode qzpnsdestroy(common::Env& env, qzpns* ns);
// Rename (bit 0x1) only; bits 0x4, 0x10, 0x40 and 0x400 are refused with
// qzpns 7 before anything changes. A rename drops every cached record.
common::MsgCode qzpnsset(common::Env& env, qzpns* ns, const qzpnsattrs& attrs);
// Makes the namespace the session's current one (event 0x2).
common::MsgCode qzpnscurrent(common::Env& env, qzpns* ns);

// A qualified name split into parts; the last part names a unit.
struct qzpnsqname {
  struct Part {
    std::string text;
    bool quoted = false;
  };
  bool absolute = false;
  std::vector<Part> parts;
};
// Splits "/A/"b c"/X" at slashes; double-quoted parts are kept as written.
qzpnsqname qzpnsparse(std::string_view text);
// The namespace named by the leading parts (unquoted parts upper-cased),
// from the root for an absolute name, else from the current namespace.
qzpns* qzpnsfind(common::Env& env, qzpcx& cx, const qzpnsqname& name);
qzpns* qzpnsbypuname(common::Env& env, qzpcx& cx, std::string_view path);
qzpns* qzpnschild(const qzpns& ns, std::string_view name);
// The path: "/" for a root, "/LIB_001/\"my lib\"" below it.
std::string qzpnspath(common::Env& env, const qzpns& ns);
// A "LIB_%03u" name no attached or open library of the session bears;
// none (qzpns 11 pushed) when every number is taken.
std::optional<std::string> qzpnsgname(common::Env& env, qzpcx& cx);

// Units of the namespace matching name (or "*") and kind mask in a mode of
// origin bits (0x1 plain, 0x2 built-in, 0x4 debug stub, 0x8/0x20 stored
// stub, 0x10 dependency stub; exactly 1: plain only). With kind bit 0x200
// (0x100) any kind passes and specifications (bodies) come first.
std::vector<qzppu*> qzpns07do_pumtch(common::Env& env, qzpns* ns, std::string_view name,
                                     std::uint32_t kinds, std::uint32_t mode);
qzppu* qzpns05pufind(common::Env& env, qzpns* ns, std::string_view name, std::uint32_t kinds);
// Registers the unit at the position and watches for its destruction.
common::MsgCode qzpns09puadd(common::Env& env, qzpns& ns, qzppu& unit, std::size_t position);

// Resolution records.
std::unique_ptr<qzpnsr> qzpnsrcreate(common::Env& env, qzpns& ns, std::string_view name,
                                     std::uint32_t kind, qzppu* unit, void* item,
                                     qzpnsr* borrowed, qzpli* library, std::uint32_t type);
void qzpnsradd(qzpns& ns, std::string_view name, std::unique_ptr<qzpnsr> record, bool body);
// A package or object type body shares its name with its specification:
// its resolution records are kept apart from those of other units.
bool qzpnsrbodykind(std::uint32_t kind);
// The cached or newly made record of the name and kind (a body kind: the
// body's), or nullptr without error when nothing of that name is visible.
qzpnsr* qzpnsrfind(common::Env& env, qzpcx& cx, qzpns& ns, std::string_view name,
                   std::uint32_t kind);
// Removes the record (when object is null or its unit) and the records
// borrowed from it below.
void qzpnsrremove(common::Env& env, std::string_view name, const qzppu* object, qzpns& ns,
                  bool body);
// Drops every record of the session that names the unit, and the records
// borrowed from them: a destroyed unit leaves no record behind.
void qzpnsrforget(qzpcx& cx, const qzppu& unit);
// Drops every resolution record of the session at once (it goes).
void qzpnsrforgetall(qzpcx& cx);
// The same for the records of the items of a library.
void qzpnsrforgetlibrary(qzpcx& cx, const qzpli& library);
// The unit of a record, loading an attached library's item, or anything
// else through the session's object loader, when needed; nullptr when there
// is none. Loading may replace the record (and records borrowed from it):
// use the unit, not the record, afterwards.
qzppu* qzpnsrgetpu(common::Env& env, qzpcx& cx, qzpnsr& record);

inline constexpr common::MsgCode kQzpnsNoMemory = common::msgcode("qzpns", 1);
inline constexpr common::MsgCode kQzpnsNullGet = common::msgcode("qzpns", 2);
inline constexpr common::MsgCode kQzpnsNoName = common::msgcode("qzpns", 3);
inline constexpr common::MsgCode kQzpnsNoParent = common::msgcode("qzpns", 4);
inline constexpr common::MsgCode kQzpnsNull = common::msgcode("qzpns", 5);
inline constexpr common::MsgCode kQzpnsNameTaken = common::msgcode("qzpns", 6);
inline constexpr common::MsgCode kQzpnsReadOnly = common::msgcode("qzpns", 7);
inline constexpr common::MsgCode kQzpnsNoLibrary = common::msgcode("qzpns", 9);
inline constexpr common::MsgCode kQzpnsNullParent = common::msgcode("qzpns", 10);
inline constexpr common::MsgCode kQzpnsNamesTaken = common::msgcode("qzpns", 11);

}  // namespace qz
