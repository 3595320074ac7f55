#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "routines.h"

namespace kt38if::test {
namespace {

class Viscosity : public ::testing::TestWithParam<MixtureCase> {};

// Units in the last place between two finite doubles of one sign.
std::int64_t ulps_apart(double a, double b) {
  std::int64_t a_bits = 0;
  std::int64_t b_bits = 0;
  std::memcpy(&a_bits, &a, sizeof a);
  std::memcpy(&b_bits, &b, sizeof b);
  return a_bits > b_bits ? a_bits - b_bits : b_bits - a_bits;
}

// Expected values from Python with IEEE doubles in the documented order:
// r = 1/T, e_i = (r - 1/B_i)*A_i, mu_i = 10^e_i correctly rounded (from
// 60-digit decimal arithmetic), mu = (0 + x1*mu_1 + x2*mu_2)*0.001.  The
// results must match bit for bit on every platform: that pins the order of
// operations, since A/T - A/B, (B - T)/(T*B)*A or exp(e*ln 10) each give
// other bits in several of these cases (500 K, 1000 K, 10 K and 3 K differ
// under all three).  At 392.75 K and 741.5 K glibc's pow gives other bits
// than the correctly rounded power; at 102 K the sum / 1000 differs from the
// sum * 0.001.
TEST_P(Viscosity, IsTheFractionWeightedSpeciesCorrelation) {
  const MixtureCase& c = GetParam();
  const double viscosity_pa_s = call_mixture(kViscosity, c.temperature_k, c.x1, c.x2);
  EXPECT_EQ(viscosity_pa_s, c.expected) << ulps_apart(viscosity_pa_s, c.expected) << " ulps";
}

INSTANTIATE_TEST_SUITE_P(Mixtures, Viscosity,
                         ::testing::Values(MixtureCase{300.0, 1.0, 0.0, 2.2075618178142452e-05},
                                           MixtureCase{300.0, 0.0, 1.0, 4.18707441625658e-05},
                                           MixtureCase{300.0, 0.79, 0.21, 2.6232594634871354e-05},
                                           MixtureCase{500.0, 0.79, 0.21, 1.9976332480866762e-05},
                                           MixtureCase{1000.0, 0.79, 0.21, 1.6284876570901316e-05},
                                           MixtureCase{200.0, 0.5, 0.5, 4.469505818522722e-05},
                                           MixtureCase{150.0, 1.0, 0.0, 4.414818704303857e-05},
                                           MixtureCase{77.0, 0.0, 1.0, 0.0002812146568903317},
                                           MixtureCase{10.0, 0.79, 0.21, 11028.88222176547},
                                           MixtureCase{3.0, 0.79, 0.21, 1.1143821019087603e+25},
                                           MixtureCase{392.75, 0.79, 0.21, 2.2334740168930202e-05},
                                           MixtureCase{741.5, 0.79, 0.21, 1.748704846503745e-05},
                                           MixtureCase{102.0, 0.79, 0.21, 9.847879256819734e-05}));

TEST(ViscosityAtConstantB, IsExactlyOneCentipoise) {
  EXPECT_EQ(call_mixture(kViscosity, 46.14, 1.0, 0.0), 0.001);
  EXPECT_EQ(call_mixture(kViscosity, 51.5, 0.0, 1.0), 0.001);
}

TEST(ViscosityTrend, EachSpeciesFallsAsTemperatureRises) {
  for (const auto& [x1, x2] : {std::pair{1.0, 0.0}, {0.0, 1.0}}) {
    double previous = call_mixture(kViscosity, 50.0, x1, x2);
    for (double temperature_k = 100.0; temperature_k <= 3000.0; temperature_k += 50.0) {
      const double current = call_mixture(kViscosity, temperature_k, x1, x2);
      EXPECT_LT(current, previous) << temperature_k;
      previous = current;
    }
  }
}

TEST(ViscosityAtZeroKelvin, IsInfiniteOrNotANumberWhereAFractionIsZero) {
  EXPECT_EQ(call_mixture(kViscosity, 0.0, 0.79, 0.21), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(call_mixture(kViscosity, 0.0, 1.0, 0.0)));
}

TEST(ViscositySpecies, OneSpeciesIgnoresTheSecond) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_LE(ulps_apart(call_mixture(kViscosity, 300.0, 1.0, nan, 1), 2.2075618178142452e-05), 2);
}

}  // namespace
}  // namespace kt38if::test
