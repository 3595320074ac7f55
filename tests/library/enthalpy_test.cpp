#include <gtest/gtest.h>

#include "routines.h"

namespace kt38if::test {
namespace {

class Enthalpy : public ::testing::TestWithParam<MixtureCase> {};

// Expected values computed in Python with IEEE doubles, outside this code:
// cp_i = ((d*T + c)*T + b)*T + a, S = 0 + x1*cp_1 + x2*cp_2,
// h = (S*0.001)*(T - 273.15), printed with repr().
TEST_P(Enthalpy, IsHeatCapacityTimesDistanceFromReference) {
  const MixtureCase& c = GetParam();
  EXPECT_EQ(call_mixture(kEnthalpy, c.temperature_k, c.x1, c.x2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Mixtures, Enthalpy,
                         ::testing::Values(MixtureCase{300.0, 1.0, 0.0, 0.7834223190000007},
                                           MixtureCase{300.0, 0.0, 1.0, 0.7890636651000007},
                                           MixtureCase{300.0, 0.79, 0.21, 0.7846070016810007},
                                           MixtureCase{1000.0, 1.0, 0.0, 23.767995000000006},
                                           MixtureCase{1000.0, 0.79, 0.21, 24.10415382132},
                                           MixtureCase{1000.0, 0.5, 0.5, 24.568373146000003},
                                           // Below the reference temperature: negative.
                                           MixtureCase{200.0, 0.79, 0.21, -2.1410683022959995},
                                           MixtureCase{200.0, 0.0, 1.0, -2.1007263815999995}));

TEST(EnthalpyReference, IsZeroAt273_15KForEveryComposition) {
  for (const auto& [x1, x2] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {0.79, 0.21}, {-3.0, 7.5}}) {
    EXPECT_EQ(call_mixture(kEnthalpy, 273.15, x1, x2), 0.0) << x1 << ", " << x2;
  }
}

TEST(EnthalpySpecies, OneSpeciesIgnoresTheSecond) {
  EXPECT_EQ(call_mixture(kEnthalpy, 500.0, 0.5, 0.5, 1), 3.3582306875000003);
}

}  // namespace
}  // namespace kt38if::test
