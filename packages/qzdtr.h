// TOOL_RES: texts read out of resource files (prefs/resource.h). RFOPEN
// opens a file and hands out a handle id, RFREAD loads one object and reads
// its text property, RFCLOSE closes the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "engine/native.h"

namespace prefs { class ResourceFile; }

namespace qz {

// Opens and parses a resource file; null when it cannot be read.
std::unique_ptr<prefs::ResourceFile> qzdtropenfile(std::string_view spec);
// The text of object RESID of kind RESTYPE (also the name of the property
// read), from `file` or, without one, from any open resource file: 0 and
// the text, or the exception number to raise.
int qzdtrread(const prefs::ResourceFile* file, std::string_view resid, std::string_view restype, std::string& out);

// The resource files a session's code holds, by handle id (never an
// address); the session's handle table serves it.
class qzdtrfiles {
 public:
  virtual ~qzdtrfiles() = default;
  // The new file's id (never 0), 0 when refused.
  virtual std::int64_t add(std::shared_ptr<prefs::ResourceFile> file) = 0;
  // Null when the id is not an open file's.
  virtual const prefs::ResourceFile* find(std::int64_t id) = 0;
  // Closes the file; false when the id is not an open file's.
  virtual bool close(std::int64_t id) = 0;
};
using qzdtrfilesof = std::function<qzdtrfiles*(engine::native::NativeCall&)>;

// Rows 0 RFOPEN, 1 RFCLOSE, 2 RFREAD.
engine::native::NativeTable qzdtricds(qzdtrfilesof of);

inline constexpr int kQzdtrFileNotFound = 105001;
inline constexpr int kQzdtrBadFileHandle = 105002;
inline constexpr int kQzdtrNoResource = 105003;
inline constexpr int kQzdtrBufferOverflow = 105004;

// What a failure leaves on TOOL_ERR.
inline constexpr common::MsgCode kQzdtrCannotOpen = common::msgcode("qzdtr", 1);    // file
inline constexpr common::MsgCode kQzdtrNoOpenFile = common::msgcode("qzdtr", 2);    // handle
inline constexpr common::MsgCode kQzdtrNotInFile = common::msgcode("qzdtr", 3);     // resource, type
inline constexpr common::MsgCode kQzdtrTooLong = common::msgcode("qzdtr", 4);       // resource, length, room
inline constexpr common::MsgCode kQzdtrNoText = common::msgcode("qzdtr", 5);        // resource, type
inline constexpr common::MsgCode kQzdtrNoHandle = common::msgcode("qzdtr", 6);
inline constexpr common::MsgCode kQzdtrNoName = common::msgcode("qzdtr", 7);
inline constexpr common::MsgCode kQzdtrNotWritten = common::msgcode("qzdtr", 8);
inline constexpr common::MsgCode kQzdtrNoFileName = common::msgcode("qzdtr", 9);

}  // namespace qz
