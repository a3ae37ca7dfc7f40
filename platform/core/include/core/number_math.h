// NUMBER functions beyond exact arithmetic: logarithms, exponentials,
// trigonometric and hyperbolic functions, real powers and REMAINDER.
#pragma once

#include "core/number.h"

namespace core {

enum class NumberFn : uint8_t { Ln, Exp, Sin, Cos, Tan, Asin, Acos, Atan, Sinh, Cosh, Tanh };

// f(x) to 18 significant digits (the extended precision of the machine's
// long double). An argument outside the function's domain (LN of zero or
// less, ASIN beyond 1) is BadArgument; a result beyond NUMBER's range is
// Overflow; one below it is zero.
Result<Number> numberFn(NumberFn f, const Number& x);
// The logarithm of x to the base b: BadArgument for b <= 0, b = 1 or x <= 0.
Result<Number> logOf(const Number& base, const Number& x);
// The angle of the point (x, y); BadArgument when both are zero.
Result<Number> atan2Of(const Number& y, const Number& x);
// x ** y: exact for a whole y (Number::power), otherwise to 18 digits;
// a negative x with a fractional y is BadArgument.
Result<Number> powerOf(const Number& x, const Number& y);
// x - y * n where n is the whole number nearest x / y (the even one at a
// tie); y = 0 is DivideByZero.
Result<Number> remainderOf(const Number& x, const Number& y);

}  // namespace core
