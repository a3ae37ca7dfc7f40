// A resource file in use: found on first use, kept open or closed after each
// read, one named object at a time loaded below a container node, and the
// texts of string objects read by key.
//
// Errors of module qzprf (argument): 1 no resource session (never raised
// here: the reader needs none); 2 text longer than the room given (key), a
// warning after which the read still succeeds; 3 the file cannot be opened or
// read (where and why); 4 the file cannot be closed; 5 no object of that name
// and kind (name); 6 the loaded object is missing below the container (name);
// 7 the length of a text cannot be read (key); 8 a text cannot be read (key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/msgcode.h"
#include "prefs/resource.h"

namespace common { class Env; }

namespace qz {

class qzprf {
 public:
  std::string fileName;      // kept and reported, not used by the search
  std::string resourceName;  // the name under which the file is searched
  bool keepOpen = true;      // false: the file is closed after every load
  std::unique_ptr<prefs::ResourceFile> file;  // none until first use
  prefs::Node container{"container", ""};
  prefs::Node* subtree = nullptr;             // the object loaded last
  // Whole texts the string table read by key while the file stayed open
  // (the prompt and the stop lines are read on every line); dropped when
  // the file is closed.
  std::unordered_map<std::string, std::string> texts;
};

// The child name under which the loaded object hangs below the container.
inline constexpr std::string_view kQzprfSubtree = "QZPRFSUBTREE";

// Presence-mask descriptor of create, get and set.
enum : std::uint32_t {
  kQzprfFileName = 0x1,
  kQzprfFileNameLength = 0x2,
  kQzprfResourceName = 0x4,
  kQzprfResourceNameLength = 0x8,
  kQzprfKeepOpen = 0x10,
  kQzprfOpenFile = 0x20,   // get only
  kQzprfContainer = 0x40,  // get only
};
struct qzprfattrs {
  std::uint32_t mask = 0;
  std::string fileName;
  std::size_t fileNameLength = 0;
  std::string resourceName;
  std::size_t resourceNameLength = 0;
  bool keepOpen = true;
  prefs::ResourceFile* openFile = nullptr;
  prefs::Node* container = nullptr;
};

// Room that asks qzprftext for the whole text, however long.
inline constexpr std::size_t kQzprfWhole = static_cast<std::size_t>(-1);

std::unique_ptr<qzprf> qzprfcreate(common::Env& env, const qzprfattrs& attrs);
// Text bits give a copy and its length; a length bit alone gives the length.
common::MsgCode qzprfget(common::Env& env, qzprf& rf, qzprfattrs& attrs);
// Only the keep-open flag can be set; clearing it closes the file at once.
common::MsgCode qzprfset(common::Env& env, qzprf& rf, const qzprfattrs& attrs);
// Returns the newest code of the error frame (0 when clean).
common::MsgCode qzprfdestroy(common::Env& env, std::unique_ptr<qzprf> rf);

// The open file, searching and opening it when needed; nullptr with an error
// pushed when it cannot be found or read.
prefs::ResourceFile* qzprfopen(common::Env& env, qzprf& rf);
common::MsgCode qzprfclose(common::Env& env, qzprf& rf);

// Loads the object of that name and kind below the container and gives its
// node, valid until the next load, text read or qzprfdsubtree. A missing
// object gives 0 and no node, or error 5 when it must exist.
common::MsgCode qzprfsubtree(common::Env& env, qzprf& rf, std::string_view name,
                             std::string_view kind, prefs::Node*& node, bool mustExist);
common::MsgCode qzprfdsubtree(common::Env& env, qzprf& rf);

// Reads the text of the string object `key`: at most `room` bytes (cut at a
// character boundary, with warning 2), or all of it with kQzprfWhole. A
// missing text gives 0 and leaves `text` untouched, or error 5 when it must
// exist.
common::MsgCode qzprftext(common::Env& env, qzprf& rf, std::string_view key, std::string& text,
                          std::size_t room, bool mustExist);

}  // namespace qz
