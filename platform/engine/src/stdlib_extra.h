// Further native functions of STANDARD (stdlib_extra.cpp): each takes the
// argument registers (result into a[0]) and the argument count, and answers
// 0 or the exception number it raises.
#pragma once

#include <cstddef>
#include <span>

#include "engine/value.h"

namespace engine::vm::standard_fns {

int translate(std::span<Value> a, std::size_t n);
int exp(std::span<Value> a, std::size_t n);
int ln(std::span<Value> a, std::size_t n);
int log(std::span<Value> a, std::size_t n);
int sin(std::span<Value> a, std::size_t n);
int cos(std::span<Value> a, std::size_t n);
int tan(std::span<Value> a, std::size_t n);
int nextDay(std::span<Value> a, std::size_t n);
int hexToRaw(std::span<Value> a, std::size_t n);
int rawToHex(std::span<Value> a, std::size_t n);
int charToRowid(std::span<Value> a, std::size_t n);
int rowidToChar(std::span<Value> a, std::size_t n);
int toNumberMasked(std::span<Value> a, std::size_t n);

// A RAW value is held as its hexadecimal text in upper case: `text` made
// so (an odd count of digits gets a leading 0); false when it holds a
// character that is not a hexadecimal digit.
bool normaliseHex(std::string& text);

}  // namespace engine::vm::standard_fns
