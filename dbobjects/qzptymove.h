// The type wizard's reordering of an object type's attributes and methods:
// the element at one position is taken out and put in at another, so the
// generated CREATE TYPE declares them in the new order.
#pragma once

#include <cstddef>

namespace qz {

struct qzpso;

// Positions count from 0 within the list; `to` is the element's position
// afterwards. False, with nothing moved, when either is outside the list.
bool qzptymoveattr(qzpso& type, std::size_t from, std::size_t to);
bool qzptymovemethod(qzpso& type, std::size_t from, std::size_t to);

}  // namespace qz
