// Error codes of the common services, facility "cmnsv". Every failure of a
// file, list or console operation pushes one of these with its arguments on
// the environment's error stack. The message texts live in the resource file
// under the same codes; the meanings below are what each text must say.
#pragma once

#include "common/msgcode.h"

namespace common::codes {

inline constexpr std::string_view kFacility = "cmnsv";

constexpr MsgCode cmnsv(unsigned number) { return msgcode(kFacility, number); }

// 1  (file name, reason)   the file cannot be opened for reading
inline constexpr MsgCode kOpenRead = cmnsv(1);
// 2  (file name, reason)   the file cannot be opened for writing
inline constexpr MsgCode kOpenWrite = cmnsv(2);
// 3  (file name, reason)   the file cannot be opened for appending
inline constexpr MsgCode kOpenAppend = cmnsv(3);
// 4  (file name, reason)   reading the file failed
inline constexpr MsgCode kRead = cmnsv(4);
// 5  (file name, reason)   writing the file failed
inline constexpr MsgCode kWrite = cmnsv(5);
// 6  (file name, reason)   closing or flushing the file failed; written data may be lost
inline constexpr MsgCode kClose = cmnsv(6);
// 7  (file name)           the file does not exist
inline constexpr MsgCode kNoFile = cmnsv(7);
// 8  (source, target, reason)  the file cannot be copied
inline constexpr MsgCode kCopy = cmnsv(8);
// 9  (old name, new name, reason)  the file cannot be renamed
inline constexpr MsgCode kRename = cmnsv(9);
// 10 (file name, reason)   the file cannot be deleted
inline constexpr MsgCode kDelete = cmnsv(10);
// 11 (directory, reason)   no temporary file can be made in the directory
inline constexpr MsgCode kTempFile = cmnsv(11);
// 12 (index, count)        a list position is out of range
inline constexpr MsgCode kListIndex = cmnsv(12);
// 13 ()                    the console input ended before an answer was read
inline constexpr MsgCode kConsoleEnd = cmnsv(13);
// 14 ()                    out of memory
inline constexpr MsgCode kNoMemory = cmnsv(14);
// 15 (file name)           the file was not found along the search path
inline constexpr MsgCode kNotOnPath = cmnsv(15);
// 16 (file name)           the operation needs an open file; the file is closed
inline constexpr MsgCode kClosed = cmnsv(16);

}  // namespace common::codes
