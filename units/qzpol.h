// Open libraries: a library opened for editing. Its stored units are loaded
// into a namespace of its own (a child of the namespace it was opened in),
// where they are edited, compiled, added and deleted like session units;
// saving writes every unit of that namespace, the items deleted since the
// last save and the library's attachment rows back to the storage.
//
// A save that fails keeps the open library, its units and their edits, and
// leaves it modified: nothing the user changed is thrown away. When the
// library file cannot be replaced by the written working file, the error
// names the working file, which stays where it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"
#include "common/msgcode.h"
#include "units/qzpli.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpns;

enum : std::uint32_t {
  kQzpolClosing = 0x1,
  kQzpolModifiedFlag = 0x2,
};

class qzpol {
 public:
  qzpol();
  ~qzpol();
  qzpol(const qzpol&) = delete;
  qzpol& operator=(const qzpol&) = delete;

  qzpcx* session = nullptr;
  qzpns* ns = nullptr;
  std::unique_ptr<qzpli> storage;  // none for a new library not yet placed
  bool newLibrary = false;
  std::uint32_t callerWord = 0;
  std::uint32_t flags = 0;
  // The rows to store at the next save: the storage's own list, or this
  // list while the library has no storage.
  std::vector<qzpliat> ownRows;

  std::vector<qzpliat>& rows() { return storage ? storage->attached : ownRows; }
  const std::vector<qzpliat>& rows() const { return storage ? storage->attached : ownRows; }
  bool modified() const { return (flags & kQzpolModifiedFlag) != 0; }
  // The library's name: its namespace's.
  std::string name() const;
};

// Descriptor bits.
enum : std::uint32_t {
  kQzpolNamespace = 0x1,
  kQzpolStorage = 0x2,
  kQzpolNew = 0x4,
  kQzpolCallerWord = 0x8,
  kQzpolLibrary = 0x10,
  kQzpolName = 0x20,
  kQzpolPath = 0x40,
  kQzpolModified = 0x80,
  kQzpolLocation = 0x100,
  kQzpolMode = 0x800,
  kQzpolLibraryCallerWord = 0x1000,
  kQzpolPathLength = 0x4000,
  kQzpolRows = 0x8000,
  kQzpolVersion = 0x10000,
};

struct qzpolattrs {
  std::uint32_t mask = 0;
  qzpns* ns = nullptr;        // create: the parent (default: current); get: own
  int newLibrary = 0;
  std::string name;
  qzpli* storage = nullptr;             // get
  std::unique_ptr<qzpli> giveStorage;   // set: replaces the storage
  qzpliattrs library;         // nested library record (get, create, set)
  std::uint32_t callerWord = 0;
  std::string path;
  std::size_t pathLength = 0;
  int modified = 0;
  common::LocationRef location;
  std::uint32_t mode = 0;
  std::uint32_t libraryCallerWord = 0;
  std::vector<qzpliat> rows;  // get: a copy; set: replaces
  std::uint32_t version = 0;
};

// Opens an existing library (its units loaded into a new namespace) or
// makes a new one; none with the error on the stack.
qzpol* qzpolcreate(common::Env& env, qzpcx& cx, qzpolattrs& attrs);
// Mode 1 closes without saving; any other mode saves a modified library
// first (with that mode) and a failed save keeps it open.
common::MsgCode qzpoldestroy(common::Env& env, qzpol* library, int mode);
common::MsgCode qzpolsave(common::Env& env, qzpol* library, int mode, int option1, int option2);
// Mode 2 asks before applying edits and before saving; option 1, 2 and 3
// add content bits to each unit's stored-form words.
common::MsgCode qzpolxsave(common::Env& env, qzpol* library, int mode, int option1, int option2,
                           int option3);
// Throws the edits away: the library is closed and opened again. `library`
// then names the new open library (it is left alone on a failure before
// the close).
common::MsgCode qzpolrevert(common::Env& env, qzpol*& library);
common::MsgCode qzpolget(common::Env& env, qzpol* library, qzpolattrs& attrs);
common::MsgCode qzpolset(common::Env& env, qzpol* library, qzpolattrs& attrs);
// The open library of that name in the session's current namespace.
qzpol* qzpollfind(qzpcx& cx, std::string_view name);
// The open library of that name in any namespace of the session.
qzpol* qzpcx04ollfind(qzpcx& cx, std::string_view name);
// Closes every open library of the namespace, last first, saving modified
// ones with mode 2; one whose save fails is closed without saving, so that
// the namespace can go. The first error.
common::MsgCode qzpolshutdown(common::Env& env, qzpns& ns);
// Gives the session the means to close an open library without saving
// (what qzpcxclibs uses).
void qzpolinstall(qzpcx& cx);
// 1 when the library was last written by a program older than the
// session's library version level.
int qzpolv1v2(const qzpol& library);
// Removes the attachment row of that LIBNAME (exact; the last such row).
common::MsgCode qzpolunattach(common::Env& env, qzpol& library, std::string_view name);

// Library observer events the open library sends (sender: the library).
enum : std::uint32_t {
  kQzpolEvOpened = 0x10000,
  kQzpolEvClosing = 0x20000,
  kQzpolEvNoStorage = 0x100000,
  kQzpolEvCreated = 0x200000,
  kQzpolEvSaved = 0x800000,
};

inline constexpr common::MsgCode kQzpolNoMemory = common::msgcode("qzpol", 1);
inline constexpr common::MsgCode kQzpolNoDescriptor = common::msgcode("qzpol", 2);
inline constexpr common::MsgCode kQzpolRefused = common::msgcode("qzpol", 3);
inline constexpr common::MsgCode kQzpolNull = common::msgcode("qzpol", 4);
inline constexpr common::MsgCode kQzpolOpen = common::msgcode("qzpol", 5);
inline constexpr common::MsgCode kQzpolRelock = common::msgcode("qzpol", 7);
inline constexpr common::MsgCode kQzpolNoStorage = common::msgcode("qzpol", 8);
inline constexpr common::MsgCode kQzpolRowName = common::msgcode("qzpol", 9);
inline constexpr common::MsgCode kQzpolExecutable = common::msgcode("qzpol", 10);
inline constexpr common::MsgCode kQzpolNotStored = common::msgcode("qzpol", 11);
// Question (class c): save the library?
inline constexpr common::MsgCode kQzpolAskSave = common::msgcode("qzpol", 1);

}  // namespace qz
