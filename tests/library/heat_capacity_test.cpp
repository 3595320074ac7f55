#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "routines.h"

namespace kt38if::test {
namespace {

class HeatCapacity : public ::testing::TestWithParam<MixtureCase> {};

// Expected values computed in Python with IEEE doubles, outside this code:
// cp_i = ((d*T + c)*T + b)*T + a, c = (0 + x1*cp_1 + x2*cp_2)*0.001, printed
// with repr().  At T = 0 the polynomial is its constant term a.
TEST_P(HeatCapacity, IsTheFractionWeightedSpeciesCorrelation) {
  const MixtureCase& c = GetParam();
  EXPECT_EQ(call_mixture(kHeatCapacity, c.temperature_k, c.x1, c.x2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Mixtures, HeatCapacity,
                         ::testing::Values(MixtureCase{300.0, 1.0, 0.0, 0.02917774},
                                           MixtureCase{300.0, 0.0, 1.0, 0.029387846000000002},
                                           MixtureCase{300.0, 0.5, 0.5, 0.029282793},
                                           MixtureCase{300.0, 0.79, 0.21, 0.029221862260000002},
                                           MixtureCase{1000.0, 1.0, 0.0, 0.03270000000000001},
                                           MixtureCase{1000.0, 0.79, 0.21, 0.0331624872},
                                           MixtureCase{200.0, 0.79, 0.21, 0.02926955984},
                                           MixtureCase{0.0, 1.0, 0.0, 0.03115},
                                           MixtureCase{0.0, 0.0, 1.0, 0.028106000000000003}));

TEST(HeatCapacityInvariant, TimesDistanceFrom273_15KIsTheEnthalpy) {
  for (const double temperature_k : {50.0, 200.0, 273.0, 300.0, 777.7, 1500.0, 5000.0}) {
    const double cp = call_mixture(kHeatCapacity, temperature_k, 0.79, 0.21);
    const double h = call_mixture(kEnthalpy, temperature_k, 0.79, 0.21);
    EXPECT_NEAR(cp * (temperature_k - 273.15), h, std::abs(h) * 1e-15) << temperature_k;
  }
}

TEST(HeatCapacitySpecies, OneSpeciesIgnoresTheSecond) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(call_mixture(kHeatCapacity, 300.0, 1.0, nan, 1), 0.02917774);
}

}  // namespace
}  // namespace kt38if::test
