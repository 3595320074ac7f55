#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "routines.h"

namespace kt38if::test {
namespace {

class Viscosity : public ::testing::TestWithParam<MixtureCase> {};

// Expected values computed in Python outside this code: the exponent
// e_i = (1/T - 1/B_i)*A_i in IEEE doubles, 10^e_i to 50 digits with the
// decimal module and rounded to double, mu = (0 + x1*mu_1 + x2*mu_2)*0.001.
// Each platform brings its own power function, so results are compared to
// within 4 units in the last place.
TEST_P(Viscosity, IsTheFractionWeightedSpeciesCorrelation) {
  const MixtureCase& c = GetParam();
  EXPECT_DOUBLE_EQ(call_mixture(kViscosity, c.temperature_k, c.x1, c.x2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Mixtures, Viscosity,
                         ::testing::Values(MixtureCase{300.0, 1.0, 0.0, 2.2075618178142452e-05},
                                           MixtureCase{300.0, 0.0, 1.0, 4.18707441625658e-05},
                                           MixtureCase{300.0, 0.79, 0.21, 2.6232594634871354e-05},
                                           MixtureCase{1000.0, 0.79, 0.21, 1.6284876570901316e-05},
                                           MixtureCase{200.0, 0.5, 0.5, 4.469505818522722e-05}));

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

TEST(ViscositySpecies, NoSpeciesStoresZeroWithoutReadingTheTemperature) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(call_mixture(kViscosity, nan, nan, nan, 0), 0.0);
  EXPECT_DOUBLE_EQ(call_mixture(kViscosity, 300.0, 1.0, nan, 1), 2.2075618178142452e-05);
}

}  // namespace
}  // namespace kt38if::test
