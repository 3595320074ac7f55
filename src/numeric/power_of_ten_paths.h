// The accurate path of the power of ten, for the tests that examine it on its
// own; the fast path is power_of_ten_fast.h.  Hosts see neither: the library
// exports only its routines.
#ifndef KT38IF_NUMERIC_POWER_OF_TEN_PATHS_H
#define KT38IF_NUMERIC_POWER_OF_TEN_PATHS_H

namespace kt38if::numeric {

// For 2^-56 <= |y| <= 324: 10^y correctly rounded, whatever the rounding.
double power_of_ten_accurate(double y) noexcept;

}  // namespace kt38if::numeric

#endif
