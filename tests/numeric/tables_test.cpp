// Every constant of the power of ten against MPFR at 400 bits: a last-bit
// error in any entry, double or fixed-point, fails here even where no result
// would show it.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>

#include "mpfr_real.h"

#define KT38IF_NUMERIC_ACCURATE_TABLES
#include "numeric/power_of_ten_tables.h"

namespace kt38if::test {
namespace {

using namespace numeric::tables;

// 2^(numerator/denominator).
void root_of_two(Real& out, long numerator, long denominator) {
  mpfr_set_si(out.get(), numerator, MPFR_RNDN);
  mpfr_div_si(out.get(), out.get(), denominator, MPFR_RNDN);
  mpfr_exp2(out.get(), out.get(), MPFR_RNDN);
}

// The limbs are floor(exact * 2^scale_bits), exactly.
template <int kCount>
::testing::AssertionResult is_floor(const std::uint64_t (&limbs)[kCount], Real& exact,
                                    int scale_bits) {
  Real value;
  Real limb;
  mpfr_set_ui(value.get(), 0, MPFR_RNDN);
  for (int i = kCount - 1; i >= 0; --i) {
    mpfr_mul_2ui(value.get(), value.get(), 64, MPFR_RNDN);
    mpfr_set_ui_2exp(limb.get(), static_cast<unsigned long>(limbs[i] >> 32), 32, MPFR_RNDN);
    mpfr_add(value.get(), value.get(), limb.get(), MPFR_RNDN);
    mpfr_add_ui(value.get(), value.get(), static_cast<unsigned long>(limbs[i] & 0xffffffffu),
                MPFR_RNDN);
  }
  Real scaled;
  mpfr_mul_2si(scaled.get(), exact.get(), scale_bits, MPFR_RNDN);
  Real difference;
  mpfr_sub(difference.get(), scaled.get(), value.get(), MPFR_RNDN);
  if (mpfr_sgn(difference.get()) >= 0 && mpfr_cmp_ui(difference.get(), 1) < 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "off by " << mpfr_get_d(difference.get(), MPFR_RNDN) << " units";
}

TEST(PowerOfTenTables, ReductionAndSeriesConstants) {
  Real exact;
  log2_of_10(exact);
  mpfr_mul_ui(exact.get(), exact.get(), kFastSteps, MPFR_RNDN);
  EXPECT_EQ(kStepsPerUnit, nearest(exact));

  // log10(2)/128 = 1 / (128 log2(10)).
  log2_of_10(exact);
  mpfr_mul_ui(exact.get(), exact.get(), kFastSteps, MPFR_RNDN);
  mpfr_ui_div(exact.get(), 1, exact.get(), MPFR_RNDN);
  EXPECT_LE(significant_bits(kStepHigh), 35) << "steps * kStepHigh must be exact";
  EXPECT_LT(std::fabs(nearest_remainder(exact, kStepHigh)), 0x1p-9 * 0x1p-34);
  EXPECT_EQ(kStepLow, nearest_remainder(exact, kStepHigh));

  const double series[] = {kSeries2, kSeries3, kSeries4, kSeries5, kSeries6};
  Real term;
  ln10(term);
  for (int n = 2; n <= 6; ++n) {
    Real base;
    ln10(base);
    mpfr_mul(term.get(), term.get(), base.get(), MPFR_RNDN);
    mpfr_div_ui(term.get(), term.get(), n, MPFR_RNDN);
    EXPECT_EQ(series[n - 2], nearest(term)) << "(ln 10)^" << n << "/" << n << "!";
  }
}

TEST(PowerOfTenTables, FastEntries) {
  for (int j = 0; j < kFastSteps; ++j) {
    const FastEntry& entry = kFast[j];
    Real power;
    root_of_two(power, j, kFastSteps);
    EXPECT_EQ(entry.t_high, nearest(power)) << j;
    EXPECT_EQ(entry.t_low, nearest_remainder(power, entry.t_high)) << j;

    Real derivative;
    ln10(derivative);
    mpfr_mul(derivative.get(), derivative.get(), power.get(), MPFR_RNDN);
    EXPECT_EQ(entry.d_high, nearest(derivative)) << j;
    EXPECT_EQ(entry.d_low, nearest_remainder(derivative, entry.d_high)) << j;
    EXPECT_EQ(entry.d_high_high + entry.d_high_low, entry.d_high) << j;
    EXPECT_EQ(entry.d_high - entry.d_high_high, entry.d_high_low)
        << j << ": the halves add exactly";
    EXPECT_LE(significant_bits(entry.d_high_high), 26) << j;
    EXPECT_LE(significant_bits(entry.d_high_low), 26) << j;
  }
}

TEST(PowerOfTenTables, FixedPointEntries) {
  Real exact;
  log2_of_10(exact);
  EXPECT_TRUE(is_floor(kLog2Of10, exact, 254));

  mpfr_const_log2(exact.get(), MPFR_RNDN);
  EXPECT_TRUE(is_floor(kLn2, exact, 192));

  for (int j = 0; j < kAccurateSteps; ++j) {
    root_of_two(exact, j - kAccurateSteps, kAccurateSteps);
    EXPECT_TRUE(is_floor(kHalfRootsOfTwo[j], exact, 192)) << j;
  }

  Real factorial;
  mpfr_set_ui(factorial.get(), 2, MPFR_RNDN);
  for (int n = 2; n <= kLastSeriesTerm; ++n) {
    if (n > 2) {
      mpfr_mul_ui(factorial.get(), factorial.get(), n, MPFR_RNDN);
    }
    mpfr_ui_div(exact.get(), 1, factorial.get(), MPFR_RNDN);
    EXPECT_TRUE(is_floor(kInverseFactorials[n], exact, 192)) << "1/" << n << "!";
  }
}

}  // namespace
}  // namespace kt38if::test
