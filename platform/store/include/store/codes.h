// Error codes of the library store, facility "strlb". Every failure of a
// store, session, table, row or long-field operation pushes one of these with
// its arguments on the environment's error stack. The message texts live in
// the resource file under the same codes; the meanings below are what each
// text must say.
#pragma once

#include <string_view>

#include "common/msgcode.h"

namespace store::codes {

using common::MsgCode;

inline constexpr std::string_view kFacility = "strlb";

constexpr MsgCode strlb(unsigned number) { return common::msgcode(kFacility, number); }

// 1  (store, reason)        the store cannot be opened
inline constexpr MsgCode kOpen = strlb(1);
// 2  (store)                the file is not a library store (or is damaged beyond reading)
inline constexpr MsgCode kNotStore = strlb(2);
// 3  (store, format)        the store was written in a newer format than this program reads
inline constexpr MsgCode kNewerFormat = strlb(3);
// 4  (store)                the store cannot be written (read-only file); open it for reading
inline constexpr MsgCode kReadOnlyFile = strlb(4);
// 5  (store)                another session holds the store's write lock
inline constexpr MsgCode kWriteLocked = strlb(5);
// 6  (store)                the store does not exist
inline constexpr MsgCode kNoStore = strlb(6);
// 7  (store, reason)        the store cannot be created
inline constexpr MsgCode kCreate = strlb(7);
// 8  (store)                the session is open for reading only; writing is refused
inline constexpr MsgCode kReadOnlySession = strlb(8);
// 9  (table)                the store holds no table of that name
inline constexpr MsgCode kNoTable = strlb(9);
// 10 (table)                a table of that name exists already
inline constexpr MsgCode kTableExists = strlb(10);
// 11 (table, column)        the table has no column of that name
inline constexpr MsgCode kNoColumn = strlb(11);
// 12 (table, column, reason) the value does not suit the column
inline constexpr MsgCode kBadValue = strlb(12);
// 13 (table, reason)        the table description is not valid
inline constexpr MsgCode kBadTable = strlb(13);
// 14 (table, module id, long-field id)  no such long field
inline constexpr MsgCode kNoLongField = strlb(14);
// 15 (store, reason)        a store operation failed
inline constexpr MsgCode kFailed = strlb(15);
// 16 (store, reason)        the store is damaged
inline constexpr MsgCode kDamaged = strlb(16);
// 17 (store, reason)        the commit failed; the changes are still uncommitted
inline constexpr MsgCode kCommit = strlb(17);
// 18 ()                     the session is closed
inline constexpr MsgCode kClosed = strlb(18);
// 19 (store)                the store is busy in another session; try again
inline constexpr MsgCode kBusy = strlb(19);
// 20 (table, module id)     no further long-field id is free for the module
inline constexpr MsgCode kLongIdsExhausted = strlb(20);

}  // namespace store::codes
