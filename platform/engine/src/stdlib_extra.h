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

// The operators of STANDARD called as functions (STANDARD."="(a, b)).
int opEq(std::span<Value> a, std::size_t n);
int opNe(std::span<Value> a, std::size_t n);
int opLt(std::span<Value> a, std::size_t n);
int opLe(std::span<Value> a, std::size_t n);
int opGt(std::span<Value> a, std::size_t n);
int opGe(std::span<Value> a, std::size_t n);
int opLike(std::span<Value> a, std::size_t n);
int opNot(std::span<Value> a, std::size_t n);
int opAnd(std::span<Value> a, std::size_t n);
int opOr(std::span<Value> a, std::size_t n);
int opAdd(std::span<Value> a, std::size_t n);
int opSub(std::span<Value> a, std::size_t n);
int opMul(std::span<Value> a, std::size_t n);
int opDiv(std::span<Value> a, std::size_t n);
int opPow(std::span<Value> a, std::size_t n);
int opConcat(std::span<Value> a, std::size_t n);

}  // namespace engine::vm::standard_fns
