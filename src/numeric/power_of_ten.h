// The library's own power of ten: 10^y correctly rounded for every double y.
// The method, its error bounds and why every rounding is decided are stated
// at the top of power_of_ten.cpp.
#ifndef KT38IF_NUMERIC_POWER_OF_TEN_H
#define KT38IF_NUMERIC_POWER_OF_TEN_H

namespace kt38if::numeric {

// 10^y rounded to nearest, ties to even, with gradual underflow; +inf above
// the largest double, +0 below half the smallest subnormal; NaN gives NaN,
// +inf gives +inf and -inf gives +0.  Keeps no state, writes no errno and
// raises no invalid, divide-by-zero or overflow exception.
double power_of_ten(double y) noexcept;

}  // namespace kt38if::numeric

#endif
