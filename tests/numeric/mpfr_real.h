// MPFR numbers for checking the power of ten's constants and tables: 400
// bits, far beyond any double's error, and the helpers both table tests use.
#ifndef KT38IF_TESTS_NUMERIC_MPFR_REAL_H
#define KT38IF_TESTS_NUMERIC_MPFR_REAL_H

#include <mpfr.h>

#include <cmath>

namespace kt38if::test {

inline constexpr mpfr_prec_t kPrecision = 400;

// An MPFR number that clears itself, in MPFR's widest exponent range (the
// MPFR reference narrows it to a double's for each result it rounds).
class Real {
 public:
  Real() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    mpfr_init2(value_, kPrecision);
  }
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  ~Real() { mpfr_clear(value_); }
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

inline double nearest(Real& exact) { return mpfr_get_d(exact.get(), MPFR_RNDN); }

// exact - a, rounded to nearest double.
inline double nearest_remainder(Real& exact, double a) {
  Real remainder;
  mpfr_sub_d(remainder.get(), exact.get(), a, MPFR_RNDN);
  return nearest(remainder);
}

inline int significant_bits(double a) {
  int exponent = 0;
  double mantissa = std::frexp(std::fabs(a), &exponent);
  int bits = 0;
  while (mantissa != 0) {
    mantissa = mantissa * 2 - std::floor(mantissa * 2);
    ++bits;
  }
  return bits;
}

inline void ln10(Real& out) {
  mpfr_set_ui(out.get(), 10, MPFR_RNDN);
  mpfr_log(out.get(), out.get(), MPFR_RNDN);
}

inline void log2_of_10(Real& out) {
  mpfr_set_ui(out.get(), 10, MPFR_RNDN);
  mpfr_log2(out.get(), out.get(), MPFR_RNDN);
}

}  // namespace kt38if::test

#endif
