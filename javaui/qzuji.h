// The Java importer's logic that needs no window: the class field split
// into class names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Splits the class field: ";" ends a name (appended even when empty), white
// space is dropped wherever it stands, a ";" at the very end starts no
// further name, and an empty field gives none. "a; b" gives a and b; "a;;b"
// gives a, an empty name and b; "a; " gives a and an empty name.
std::vector<std::string> qzujisplit(std::string_view field);

}  // namespace qz
