// The library storage handle: one library kept in the library store, either
// a library file of its own or tables of a database schema. The handle holds
// the library's module row, its items and its attached-library rows, and the
// store session through which they are read and written.
//
// Writes stay uncommitted until qzplifrc. A write that fails rolls the whole
// store session back and reloads the item list and the attached-library rows
// from the store, so the handle never describes rows the store does not
// hold. A library file opened for writing is written through a working copy
// made beside it; closing with keep moves the copy over the file in one
// rename, so the file always holds either its old or its new contents.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"
#include "common/msgcode.h"
#include "store/output.h"
#include "store/store.h"
#include "units/qzplilock.h"
#include "units/qzplitab.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;
class qzpal;

constexpr common::MsgCode qzplicode(unsigned n) { return common::msgcode("qzpli", n); }

// Errors of module qzpli.
inline constexpr common::MsgCode kQzpliNoMemory = qzplicode(1);
inline constexpr common::MsgCode kQzpliInternal = qzplicode(2);
inline constexpr common::MsgCode kQzpliList = qzplicode(3);
inline constexpr common::MsgCode kQzpliStoreBegin = qzplicode(4);
inline constexpr common::MsgCode kQzpliNotWritable = qzplicode(5);
inline constexpr common::MsgCode kQzpliExists = qzplicode(6);
inline constexpr common::MsgCode kQzpliTooOld = qzplicode(7);
inline constexpr common::MsgCode kQzpliFileRefused = qzplicode(8);
inline constexpr common::MsgCode kQzpliNoDatabase = qzplicode(9);
inline constexpr common::MsgCode kQzpliOwnerNotSet = qzplicode(10);
inline constexpr common::MsgCode kQzpliNoTables = qzplicode(11);
inline constexpr common::MsgCode kQzpliTableCreate = qzplicode(12);
inline constexpr common::MsgCode kQzpliNoName = qzplicode(13);
inline constexpr common::MsgCode kQzpliDbNotFound = qzplicode(17);
inline constexpr common::MsgCode kQzpliNotFound = qzplicode(18);
inline constexpr common::MsgCode kQzpliNoStoreContext = qzplicode(19);
inline constexpr common::MsgCode kQzpliNameTaken = qzplicode(21);
inline constexpr common::MsgCode kQzpliNotCreated = qzplicode(23);
inline constexpr common::MsgCode kQzpliDate = qzplicode(24);
inline constexpr common::MsgCode kQzpliNoLocation = qzplicode(25);
inline constexpr common::MsgCode kQzpliNoOwner = qzplicode(26);
inline constexpr common::MsgCode kQzpliNoVersion = qzplicode(27);
inline constexpr common::MsgCode kQzpliDelete = qzplicode(28);
inline constexpr common::MsgCode kQzpliClose = qzplicode(29);
inline constexpr common::MsgCode kQzpliCommit = qzplicode(30);
inline constexpr common::MsgCode kQzpliSelect = qzplicode(31);
inline constexpr common::MsgCode kQzpliInsert = qzplicode(32);
inline constexpr common::MsgCode kQzpliSession = qzplicode(38);
inline constexpr common::MsgCode kQzpliCondition = qzplicode(39);
inline constexpr common::MsgCode kQzpliLock = qzplicode(41);
inline constexpr common::MsgCode kQzpliAttachedRow = qzplicode(43);
inline constexpr common::MsgCode kQzpliFileOpen = qzplicode(44);
inline constexpr common::MsgCode kQzpliNotMoved = qzplicode(45);
inline constexpr common::MsgCode kQzpliVersionMax = qzplicode(46);
inline constexpr common::MsgCode kQzpliVersionZero = qzplicode(47);
inline constexpr common::MsgCode kQzpliBadName = qzplicode(48);
// An attached-library row names a file outside the places it may name.
inline constexpr common::MsgCode kQzpliOutside = qzplicode(49);
// The note (class s) that such a row was left out at attach.
inline constexpr common::MsgCode kQzpliLeftOut = common::msgcode("qzpli", 1);
// Another user's database library: written only by its owner, read only by
// those it was granted to.
inline constexpr common::MsgCode kQzpliNoAccess = qzplicode(50);
// A library file another process replaced after this handle copied it.
inline constexpr common::MsgCode kQzpliChangedElsewhere = qzplicode(51);

// Open modes.
enum : std::uint32_t {
  kQzpliRead = 0x1,
  kQzpliWrite = 0x2,
  kQzpliCreate = 0x4,
  kQzpliWriteIfPossible = 0x10,
};

// One unit item of a library: its TOOL_HALVEC row.
struct qzplic {
  std::string name;
  std::uint32_t kind = 0;
  std::uint32_t itemid = 0;
  std::uint32_t longId = 0;
};

// One attached-library row (QZ_ATTACHED_LIBS).
struct qzpliat {
  std::uint32_t modid = 0;
  std::string owner;
  std::string libname;
  std::uint32_t itemid = 0;
  qzpal* library = nullptr;  // the attached library made for the row, if any
  std::optional<std::string> location;

  bool operator==(const qzpliat& o) const {
    return modid == o.modid && owner == o.owner && libname == o.libname && itemid == o.itemid &&
           location == o.location;
  }
};

class qzpli {
 public:
  qzplimodule row;                    // the library's module row, all columns
  std::uint32_t mode = 0;
  bool lookup = false;                // the module row was looked up by name
  std::uint32_t callerWord = 0;
  std::vector<qzplic> items;          // reverse order of the stored rows
  common::LocationRef location;       // the handle's own copy
  std::optional<std::string> workFile;  // working copy of a library file
  // The library file as it stood when the working copy was taken from it
  // (device, inode, size, modification time in nanoseconds).
  std::optional<std::array<long long, 4>> workFrom;
  qzpliworklock workLock;               // held while the working copy is in use
  std::array<std::uint32_t, 2> decoding{};
  std::unique_ptr<store::Store> store;  // the store the handle began, if it did
  db::Session* database = nullptr;      // the connection of a database library
  std::shared_ptr<store::Session> session;
  bool ownsSession = false;
  std::vector<qzpliat> attached;      // sorted by ITEMID, ascending
  qzpcx* cx = nullptr;
  store::RowOutput* output = nullptr;
  std::optional<std::string> text;

  bool isFile() const { return location && location->kind == common::Location::Kind::File; }
  bool writable() const { return (mode & kQzpliWrite) != 0; }
  // The name messages give the library.
  const std::string& name() const { return row.modname; }
};

// Descriptor bits.
enum : std::uint32_t {
  kQzpliMode = 0x1,
  kQzpliLocation = 0x4,
  kQzpliCallerWord = 0x8,
  kQzpliItems = 0x10,
  kQzpliName = 0x20,
  kQzpliNameLength = 0x40,
  kQzpliDecoding = 0x80,
  kQzpliCreateDate = 0x100,
  kQzpliModDate = 0x200,
  kQzpliAttached = 0x1000,
  kQzpliOutput = 0x2000,
  kQzpliText = 0x4000,
  kQzpliTextLength = 0x8000,
  kQzpliVersion = 0x10000,
};

struct qzpliattrs {
  std::uint32_t mask = 0;
  std::uint32_t mode = 0;
  common::LocationRef location;
  std::uint32_t callerWord = 0;
  const std::vector<qzplic>* items = nullptr;   // get
  std::string name;
  std::size_t nameLength = 0;
  std::array<std::uint32_t, 2> decoding{};
  store::DateBytes createDate{};
  store::DateBytes modDate{};
  std::vector<qzpliat> attached;                // open: rows to use; get: a copy; set: replaces
  store::RowOutput* output = nullptr;
  std::string text;
  std::size_t textLength = 0;
  std::uint32_t modVer = 0;
};

// Opens or creates a library; none with the error on the stack (a
// descriptor without mode or location, or a location of a refused kind,
// gives none without an error).
std::unique_ptr<qzpli> qzpliopen(common::Env& env, qzpcx* cx, const qzpliattrs& attrs);
// Ends the handle. keep moves a working copy over the library file, no keep
// throws the copy away. The close does not commit. When moving the copy
// fails the error is returned and the handle stays in `handle`, its working
// copy in place; otherwise `handle` is empty afterwards.
common::MsgCode qzpliclose(common::Env& env, std::unique_ptr<qzpli>& handle, bool keep);
// Flush: sets QZ_VER and MOD_DATE, rewrites the module row and commits.
// Nothing (0) for a read handle or one whose session came with its location.
common::MsgCode qzplifrc(common::Env& env, qzpli* handle);
common::MsgCode qzpliget(common::Env& env, const qzpli* handle, qzpliattrs& attrs);
// Renames (database libraries only), replaces the decoding pair or the
// attached rows; the module row is rewritten.
common::MsgCode qzpliset(common::Env& env, qzpcx* cx, qzpli* handle, const qzpliattrs& attrs);

// The owner a store session writes for: "ZORBIN" for a file, the schema user
// for a database store. None with the error pushed.
std::optional<std::string> qzpliowner(common::Env& env, store::Session& session,
                                      common::Location::Kind kind);
// The next value of the database sequence TOOL_MODID; none with qzpli 31.
std::optional<std::uint32_t> qzplinextid(common::Env& env, store::Session& session);
// The current time as a 7-byte DATE.
store::DateBytes qzplinow();

// Rolls the handle's store session back after a failed write and reloads the
// item list and attached rows from the store. Pushes `code` with `what`
// (the library's name when empty) and gives it.
common::MsgCode qzplifail(common::Env& env, qzpli& handle, common::MsgCode code,
                          std::string_view what = {});
// Reads the item list and the attached rows of the handle from the store.
common::MsgCode qzplireload(common::Env& env, qzpli& handle);
// The text rows without LOCATION stand for (string qzikw 73).
std::string qzplidefaultlocation(common::Env& env, qzpcx* cx);

}  // namespace qz
