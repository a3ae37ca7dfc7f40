// RAW values as SQL statements hold them: the marker 0xFF 0x00 and then the
// bytes. The byte form of a NUMBER never has 0x00 as its second byte (and a
// one-byte NUMBER is 0x80), so a RAW whose bytes happen to form a NUMBER is
// never read back as one once it has passed through an expression that
// loses the column type. The marker keeps RAW order: all RAW values share it,
// so they still compare byte for byte.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string_view>

#include "db/status.h"
#include "db/value.h"

namespace db::detail {

class Connection;

inline constexpr unsigned char kRawMarker[2] = {0xFF, 0x00};

// Whether a stored blob is a RAW value in the marked form.
bool isRawForm(std::span<const unsigned char> stored);
// The marked form of some bytes.
Bytes rawForm(std::span<const unsigned char> bytes);
// The bytes of a marked RAW value (the whole of anything else).
std::span<const unsigned char> rawPayload(std::span<const unsigned char> stored);
// A RAW result of an SQL function, in the marked form.
void resultRaw(sqlite3_context* ctx, std::span<const unsigned char> bytes);
// Whether an SQL value is a RAW in the marked form.
bool isRawValue(sqlite3_value* v);
// An operand taken as RAW: a RAW's bytes, other bytes as they are, text read
// as hexadecimal (an error when it is none).
Status rawOperand(sqlite3_value* v, Bytes& out);
// Hexadecimal text as bytes; an odd count reads as if a leading zero were there.
Status hexBytes(std::string_view text, Bytes& out);

// HV_RAW_VALUE (values assigned to RAW columns: hexadecimal text becomes
// RAW), HV_RAW_LENGTH (the length check of RAW(n) columns) and
// HV_RAW_UPGRADE (values of RAW columns stored before the marked form), and
// HV_CAST_RAW (CAST(x AS RAW(n))).
void registerRawFunctions(Connection& c);

}  // namespace db::detail
