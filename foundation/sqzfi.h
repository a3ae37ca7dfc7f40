// File names on this platform: the parts of a path, comparison of file
// names, search paths made from a path setting, and the file-type hooks that
// other platforms need and this one does not.
//
// Separators: "/" is the separator here; "\" is accepted as well, since
// names typed by users of other systems carry it. (A "\" inside a real file
// name on this system is therefore read as a separator by these functions.)
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/location.h"
#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// sqzfi 1 (element start, limit): a search-path element is too long to name a file.
inline constexpr common::MsgCode kPathElementTooLong = common::msgcode("sqzfi", 1);
// Longest search-path element accepted, in bytes (the system's path limit less one).
inline constexpr std::size_t kMaxPathElement = 4095;

// The name part of a path: directory and extension removed ("/a/b/lib.hvl"
// gives "lib"; "lib" gives "lib"; ".hvl" gives "").
std::string sqzfibasename(common::Env& env, std::string_view path);
// The part after the last separator (the whole path when there is none);
// nothing for an empty path.
std::optional<std::string> sqzfifilename(common::Env& env, std::string_view path);
// The part of the file name after its last "."; the empty text when the file
// name ends in "." or has no "." at all (a "." in a directory name does not
// count); nothing for an empty name.
std::optional<std::string> sqzfiextension(common::Env& env, std::string_view name);
// True when both are absent, or both present and equal without regard to case.
bool sqzfiequal(common::Env& env, std::optional<std::string_view> a,
                std::optional<std::string_view> b);
// A search path of file locations, one per ";"-separated element in order
// (empty elements give locations with empty names). An element longer than
// kMaxPathElement bytes pushes sqzfi 1 and gives nothing.
std::unique_ptr<common::SearchPath> sqzfiparsepath(common::Env& env, std::string_view path);

// File-type hooks; nothing to do on this platform, all answer 0.
// Sets a written file's type and creator codes (e.g. "TEXT").
int sqzfitypecreator(common::Env& env, std::string_view fileName, std::string_view type,
                     std::string_view creator);
// The same for library store files.
int sqzfirostypecreator(common::Env& env, std::string_view fileName);
// Installs a file-list filter in a file dialog.
int sqzfidlogfilter(void* dialog, int (*filter)(const void* item));
// Filter accepting library files in a file list.
int sqzfipllfilter(const void* item);
// Filter of the log dialog's save dialog.
int sqzfisavefilter(void* dialog);

}  // namespace qz
