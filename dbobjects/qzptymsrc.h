// A type's methods as its specification declares them: the dictionary lists
// a method's name, number and kind only, so parameters and results are read
// from the CREATE TYPE text.
#pragma once

#include <string_view>
#include <vector>

#include "dbobjects/qzpow.h"

namespace qz {

// Gives each method without parameters or result of its own those of its
// declaration in the specification's text. Methods are matched by name, in
// the order the text declares them (so overloads by their number); a method
// the text does not declare is left as it is. Unquoted names are in upper
// case, as the dictionary keeps them.
void qzptymfromsource(std::string_view spec, std::vector<qzptm>& methods);

}  // namespace qz
