// Conversions between the dictionary's names for stored-unit kinds (the
// object-type numbers of the server's catalogue and the object-type words of
// its views) and the program-unit kind bits the model uses, and between a
// trigger's type and event texts and the trigger record's codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

// Object-type number to kind bits; 1 for a number of no stored-unit kind.
std::uint32_t qzddeobjkind(std::int32_t number);
// Kind bits to object-type number; 0 for anything but one kind (0xC0 and
// 0x30, a procedure's and a function's full kinds, count as one).
std::int32_t qzddeobjnum(std::uint32_t kind);
// Object-type word to kind bits (exact comparison); 1 for any other word.
std::uint32_t qzddetypecode(std::string_view word);
// Kind bits to object-type word; empty for any other value.
std::string_view qzddetypeword(std::uint32_t kind);

// Trigger timing: 0x1 BEFORE, 0x2 AFTER, 0x4 INSTEAD OF, 0x8 for each row;
// 0 for a text that is none of the dictionary's (case is ignored).
int qzddetconstant(std::string_view type);
// Trigger events: 0x1 INSERT, 0x2 UPDATE, 0x4 DELETE; 0 when not recognised.
int qzddegconstant(std::string_view event);
// Whether a trigger status text says ENABLED (case is ignored).
bool qzddeenabled(std::string_view status);
// The event clause of a definition; empty for no valid combination.
std::string_view qzddegstring(int events);

}  // namespace qz
