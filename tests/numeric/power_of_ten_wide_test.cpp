// The wide fast path of the power of ten (numeric/power_of_ten_fast_wide.h)
// against MPFR: every entry and constant of its table, the error of hi + lo
// before the rounding test, and every result it decides.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>

#include "mpfr_real.h"
#include "mpfr_reference.h"
#include "numeric/power_of_ten_fast_wide.h"
#include "numeric/power_of_ten_wide_tables.h"

namespace kt38if::test {
namespace {

using namespace numeric::tables;

TEST(PowerOfTenWideTables, ReductionAndSeriesConstants) {
  Real exact;
  log2_of_10(exact);
  mpfr_mul_ui(exact.get(), exact.get(), kWideSteps, MPFR_RNDN);
  EXPECT_EQ(kWideStepsPerUnit, nearest(exact));
  // log10(2)/16 = 1 / (16 log2(10)).
  mpfr_ui_div(exact.get(), 1, exact.get(), MPFR_RNDN);
  EXPECT_LE(significant_bits(kWideStepHigh), 38) << "steps * kWideStepHigh must be exact";
  EXPECT_LT(std::fabs(nearest_remainder(exact, kWideStepHigh)), 0x1p-6 * 0x1p-37);
  EXPECT_EQ(kWideStepLow, nearest_remainder(exact, kWideStepHigh));

  const double series[] = {kWideSeries3, kWideSeries4, kWideSeries5, kWideSeries6,
                           kWideSeries7, kWideSeries8, kWideSeries9};
  Real term;
  ln10(term);
  for (int n = 2; n <= 9; ++n) {
    Real base;
    ln10(base);
    mpfr_mul(term.get(), term.get(), base.get(), MPFR_RNDN);
    mpfr_div_ui(term.get(), term.get(), n, MPFR_RNDN);
    if (n >= 3) {
      EXPECT_EQ(series[n - 3], nearest(term)) << "(ln 10)^" << n << "/" << n << "!";
    }
  }
}

TEST(PowerOfTenWideTables, Entries) {
  for (int j = 0; j < kWideSteps; ++j) {
    Real power;
    mpfr_set_si(power.get(), j, MPFR_RNDN);
    mpfr_div_si(power.get(), power.get(), kWideSteps, MPFR_RNDN);
    mpfr_exp2(power.get(), power.get(), MPFR_RNDN);
    EXPECT_EQ(kWide.t_high[j], nearest(power)) << j;
    EXPECT_EQ(kWide.t_low[j], nearest_remainder(power, kWide.t_high[j])) << j;

    Real derivative;
    ln10(derivative);
    mpfr_mul(derivative.get(), derivative.get(), power.get(), MPFR_RNDN);
    EXPECT_EQ(kWide.d_high[j], nearest(derivative)) << j;
    EXPECT_EQ(kWide.d_low[j], nearest_remainder(derivative, kWide.d_high[j])) << j;
    EXPECT_EQ(kWide.d_high_high[j] + kWide.d_high_low[j], kWide.d_high[j]) << j;
    EXPECT_EQ(kWide.d_high[j] - kWide.d_high_high[j], kWide.d_high_low[j]) << j;
    EXPECT_LE(significant_bits(kWide.d_high_high[j]), 26) << j;
    EXPECT_LE(significant_bits(kWide.d_high_low[j]), 26) << j;

    // G_j = T_j (ln 10)^2 / 2: a 26-bit head, and the rest to nearest.
    Real second;
    ln10(second);
    mpfr_mul(second.get(), second.get(), second.get(), MPFR_RNDN);
    mpfr_mul(second.get(), second.get(), power.get(), MPFR_RNDN);
    mpfr_div_ui(second.get(), second.get(), 2, MPFR_RNDN);
    EXPECT_LE(significant_bits(kWide.g_high_high[j]), 26) << j;
    EXPECT_LT(std::fabs(nearest_remainder(second, kWide.g_high_high[j])),
              0x1p-25 * kWide.g_high_high[j])
        << j;
    EXPECT_EQ(kWide.g_rest[j], nearest_remainder(second, kWide.g_high_high[j])) << j;
  }
}

// |hi + lo - 10^y / 2^k| in MPFR, and whether the lane was in range.
double sum_error(double y, bool* in_range) {
  using Pair = numeric::Lanes<2>::Real;
  const numeric::WideSum<2> sum = numeric::power_of_ten_wide_sum<2>(Pair{y, y});
  *in_range = sum.in_range[0] != 0;
  Real exact;
  Real exponent;
  mpfr_set_d(exponent.get(), y, MPFR_RNDN);
  mpfr_exp10(exact.get(), exponent.get(), MPFR_RNDN);
  mpfr_div_d(exact.get(), exact.get(), sum.scale[0], MPFR_RNDN);
  mpfr_sub_d(exact.get(), exact.get(), sum.hi[0], MPFR_RNDN);
  mpfr_sub_d(exact.get(), exact.get(), sum.lo[0], MPFR_RNDN);
  return std::fabs(nearest(exact));
}

// Random exponents over the fast range, in the viscosity's range, and at
// the edges of every step, where |z| is largest: the error of hi + lo stays
// a quarter of the rounding test's allowance or less, and every result the
// wide path decides is MPFR's.
TEST(PowerOfTenWide, ErrorAndDecidedResultsAgainstMpfr) {
  std::mt19937_64 generator(0x77696465U);
  std::uniform_real_distribution<double> whole(-307.0, 307.0);
  std::uniform_real_distribution<double> viscosity(-3.0, 0.5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double step = 1.0 / kWideStepsPerUnit;
  double largest = 0;
  long undecided = 0;
  long wrong = 0;
  constexpr long kPerKind = 200'000;
  for (long i = 0; i < 3 * kPerKind; ++i) {
    double y = 0;
    switch (i % 3) {
      case 0:
        y = whole(generator);
        break;
      case 1:
        y = viscosity(generator);
        break;
      default: {
        // Half a step from a step, within a few units of its last place.
        const double kd = std::round(whole(generator) * 0.99 * kWideStepsPerUnit);
        y = (kd + 0.5) * step;
        y = y + unit(generator) * 4 * std::fabs(y) * 0x1p-52;
        break;
      }
    }
    bool in_range = false;
    const double error = sum_error(y, &in_range);
    ASSERT_TRUE(in_range) << y;
    largest = std::fmax(largest, error);
    using Pair = numeric::Lanes<2>::Real;
    Pair power = {};
    const auto decided = numeric::power_of_ten_fast_wide_lanes<2>(Pair{y, y}, &power);
    if (decided[0] == 0) {
      ++undecided;
    } else if (bits_of(power[0]) != bits_of(reference_power_of_ten(y))) {
      ++wrong;
    }
  }
  std::cout << "largest |hi + lo - 10^y/2^k|: 2^" << std::log2(largest) << "; undecided on "
            << undecided << " of " << 3 * kPerKind << "\n";
  EXPECT_LE(largest, numeric::wide::kWideBound / 4);
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(undecided, 3 * kPerKind / 1000);
}

// Out of range and not a number: never decided.
TEST(PowerOfTenWide, LeavesWhatItCannotTake) {
  using Pair = numeric::Lanes<2>::Real;
  const double cases[] = {307.0, -307.0, 1e300, -1e300, std::nan(""), INFINITY, -INFINITY};
  for (const double y : cases) {
    Pair power = {};
    const auto decided = numeric::power_of_ten_fast_wide_lanes<2>(Pair{y, 1.0}, &power);
    EXPECT_EQ(decided[0], 0) << y;
    EXPECT_NE(decided[1], 0);
    EXPECT_EQ(power[1], 10.0);
  }
}

}  // namespace
}  // namespace kt38if::test
