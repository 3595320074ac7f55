#include <gtest/gtest.h>

#include "routines.h"

namespace kt38if::test {
namespace {

struct EnthalpyCase {
  double temperature_k;
  double x1;
  double x2;
  double enthalpy_kj_per_mol;
};

void PrintTo(const EnthalpyCase& c, std::ostream* out) {
  *out << c.temperature_k << " K, x = (" << c.x1 << ", " << c.x2 << ")";
}

class Enthalpy : public ::testing::TestWithParam<EnthalpyCase> {};

// Expected values computed in Python with IEEE doubles, outside this code:
// cp_i = ((d*T + c)*T + b)*T + a, S = 0 + x1*cp_1 + x2*cp_2,
// h = (S*0.001)*(T - 273.15), printed with repr().
TEST_P(Enthalpy, IsHeatCapacityTimesDistanceFromReference) {
  const EnthalpyCase& c = GetParam();
  EXPECT_EQ(call_mixture(kEnthalpy, c.temperature_k, c.x1, c.x2), c.enthalpy_kj_per_mol);
}

INSTANTIATE_TEST_SUITE_P(Mixtures, Enthalpy,
                         ::testing::Values(EnthalpyCase{300.0, 1.0, 0.0, 0.7834223190000007},
                                           EnthalpyCase{300.0, 0.0, 1.0, 0.7890636651000007},
                                           EnthalpyCase{300.0, 0.79, 0.21, 0.7846070016810007},
                                           EnthalpyCase{1000.0, 1.0, 0.0, 23.767995000000006},
                                           EnthalpyCase{1000.0, 0.79, 0.21, 24.10415382132},
                                           EnthalpyCase{1000.0, 0.5, 0.5, 24.568373146000003},
                                           // Below the reference temperature: negative.
                                           EnthalpyCase{200.0, 0.79, 0.21, -2.1410683022959995},
                                           EnthalpyCase{200.0, 0.0, 1.0, -2.1007263815999995}));

TEST(EnthalpyReference, IsZeroAt273_15KForEveryComposition) {
  for (const auto& [x1, x2] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {0.79, 0.21}, {-3.0, 7.5}}) {
    EXPECT_EQ(call_mixture(kEnthalpy, 273.15, x1, x2), 0.0) << x1 << ", " << x2;
  }
}

TEST(EnthalpySpecies, OneSpeciesIgnoresTheSecondAndNoneGivesZero) {
  EXPECT_EQ(call_mixture(kEnthalpy, 500.0, 0.5, 0.5, 1), 3.3582306875000003);
  EXPECT_EQ(call_mixture(kEnthalpy, 500.0, 0.5, 0.5, 0), 0.0);
  EXPECT_EQ(call_mixture(kEnthalpy, 500.0, 0.5, 0.5, -4), 0.0);
}

}  // namespace
}  // namespace kt38if::test
