// Values in caller buffers by external datatype: what a bind reads and what a
// define writes. The codes are the client interfaces' own:
//
//    1 variable character    2 NUMBER, byte form   3 signed integer (1, 2, 4 or 8 bytes)
//    5 NUL-terminated text   6 NUMBER, length byte first
//    8 LONG (as 1)           9 text after a 16-bit length
//   12 DATE, 7 bytes        23 RAW                96 fixed character (blank-padded)
//
// Fetch rules: a NULL sets the indicator to -1 and the column's return code
// to 1405; a text or raw value cut to the buffer sets the indicator to its
// full length, the returned length to what was written and the return code
// to 1406. A NUMBER or DATE is never cut: a buffer too small for it gets
// return code 1406 and nothing written (the value would be wrong, not short).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "db/status.h"
#include "db/value.h"

namespace db {

namespace type {
inline constexpr int kInteger = 3;
inline constexpr int kString = 5;       // NUL-terminated
inline constexpr int kVarNum = 6;       // NUMBER with its length byte first
inline constexpr int kVarchar = 9;      // 16-bit length, then the text
inline constexpr int kCursor = 102;     // engine-side kinds, refused by these interfaces
inline constexpr int kObject = 118;
inline constexpr int kEngineRecord = 251;
}  // namespace type

namespace err {
inline constexpr int kFetchedNull = 1405;     // NULL fetched with no indicator to say so
inline constexpr int kTruncated = 1406;       // value cut to the buffer
inline constexpr int kIntegerOverflow = 1455; // value does not fit the integer buffer
inline constexpr int kBadConversion = 1460;   // external type not supported here
inline constexpr int kInvalidHex = 1465;      // text for RAW is not hexadecimal
inline constexpr int kInvalidNumber = 1722;
inline constexpr int kBadDate = 1858;         // value is not a date
inline constexpr int kNotAllBound = 1008;
inline constexpr int kInvalidCursor = 1001;
inline constexpr int kExactFetchTooMany = 1422;
}  // namespace err

// True for the codes the interfaces read and write.
bool supportedExternalType(int externalType);

// The direction of a bind, as the non-native adapter's direction byte
// writes it: an IN bind is never written back, an OUT bind is never read.
enum class BindDirection : std::uint8_t { Both = 0, In = 1, InOut = 2, Out = 4 };

// A caller's place for one value: its bytes and its external type, with the
// optional indicator (-1 NULL), returned length and return code.
struct ValueBuffer {
  std::span<unsigned char> data;
  int type = type::kVarchar2;
  std::int16_t* indicator = nullptr;
  std::uint16_t* length = nullptr;
  std::uint16_t* code = nullptr;
  BindDirection direction = BindDirection::Both;
};

// Reads a bound value. An indicator of -1 gives NULL whatever the bytes. An
// empty text is NULL (the dialect's rule).
Status readExternal(std::span<const unsigned char> data, int externalType,
                    const std::int16_t* indicator, Value& out);

// What writing one fetched value left in the caller's places.
struct WriteOutcome {
  std::int16_t indicator = 0;
  std::uint16_t length = 0;  // bytes written (without a NUL or length prefix)
  std::uint16_t code = 0;    // 0, 1405 or 1406
  Status error;              // a value that cannot be converted at all
};

// Writes a fetched value of a column of `columnType` into `data` as `externalType`.
WriteOutcome writeExternal(const Value& v, int columnType, int externalType,
                           std::span<unsigned char> data);

// The text types: kVarchar2, kLong, kChar, kString and kVarchar.
bool isTextType(int externalType);
// writeExternal of a text into a text type (kVarchar2, kLong, kChar,
// kString, kVarchar), for callers that hold the text without a Value.
WriteOutcome writeText(std::string_view text, int externalType, std::span<unsigned char> data);
// writeExternal of a NUMBER given in its byte form, one that
// core::Number::isBytes takes, into kNumber, kVarNum or kInteger: the byte
// forms copy it as it is, with no Number made.
WriteOutcome writeNumberBytes(std::span<const unsigned char> canonical, int externalType,
                              std::span<unsigned char> data);

// Converts a fetched value for `externalType` as writeExternal would, with a
// room of `room` bytes, but keeps it as a value instead of writing its bytes:
// text (kVarchar2) cut to the room, numbers (kNumber) as they were fetched
// (an integer or a Number; any other value made a Number). `out` is Null for
// a NULL or a value cut away whole, and left alone on an error. The
// outcome's indicator and code are writeExternal's; its length is the text's
// bytes, 0 for a number. Other external types are err::kBadConversion.
WriteOutcome keepExternal(Value v, int externalType, std::size_t room, Value& out);

}  // namespace db
