// The type wizard's reordering of an object type's attributes and methods.
#include "dbobjects/qzptymove.h"

#include <algorithm>
#include <vector>

#include "dbobjects/qzpow.h"

namespace qz {

namespace {

template <class T>
bool move(std::vector<T>& list, std::size_t from, std::size_t to) {
  if (from >= list.size() || to >= list.size()) return false;
  const auto at = [&](std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
  // Moving 1 to 3 in A B C D rotates [1, 4) left by one and gives A C D B; moving 3 to 1 rotates
  // it right and gives A D B C. Equal positions match neither branch, yet count as success.
  if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
  else if (to < from) std::rotate(at(to), at(from), at(from + 1));
  return true;
}

}  // namespace

bool qzptymoveattr(qzpso& type, std::size_t from, std::size_t to) { return move(type.attributes, from, to); }
bool qzptymovemethod(qzpso& type, std::size_t from, std::size_t to) { return move(type.methods, from, to); }

}  // namespace qz
