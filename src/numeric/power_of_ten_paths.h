// The two paths of the power of ten, apart, for the tests that examine each
// one on its own.  Hosts see neither: the library exports only its routines.
#ifndef KT38IF_NUMERIC_POWER_OF_TEN_PATHS_H
#define KT38IF_NUMERIC_POWER_OF_TEN_PATHS_H

namespace kt38if::numeric {

// For 2^-56 <= |y| < 307: stores 10^y correctly rounded into *result and
// returns true, or returns false when its rounding test cannot decide.
bool power_of_ten_fast(double y, double* result) noexcept;

// For 2^-56 <= |y| <= 324: 10^y correctly rounded, whatever the rounding.
double power_of_ten_accurate(double y) noexcept;

}  // namespace kt38if::numeric

#endif
