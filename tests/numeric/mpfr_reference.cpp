#include "mpfr_reference.h"

#include <mpfr.h>

#include <cmath>
#include <cstring>

namespace kt38if::test {

double reference_power_of_ten(double y) {
  // binary64: 53 bits, exponents so that the smallest subnormal is 2^-1074.
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t exponent;
  mpfr_t power;
  mpfr_init2(exponent, 53);
  mpfr_init2(power, 53);
  mpfr_set_d(exponent, y, MPFR_RNDN);
  int ternary = mpfr_exp10(power, exponent, MPFR_RNDN);
  ternary = mpfr_subnormalize(power, ternary, MPFR_RNDN);
  static_cast<void>(ternary);
  const double result = mpfr_get_d(power, MPFR_RNDN);
  mpfr_clear(exponent);
  mpfr_clear(power);
  return result;
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool same_double(double a, double b) {
  return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace kt38if::test
