// 10^y correctly rounded to a double by MPFR, with the exponent range and
// gradual underflow of IEEE binary64.
#ifndef KT38IF_TESTS_NUMERIC_MPFR_REFERENCE_H
#define KT38IF_TESTS_NUMERIC_MPFR_REFERENCE_H

#include <cstdint>

namespace kt38if::test {

double reference_power_of_ten(double y);

// Equal bit patterns, or both NaN.
bool same_double(double a, double b);

std::uint64_t bits_of(double value);

}  // namespace kt38if::test

#endif
