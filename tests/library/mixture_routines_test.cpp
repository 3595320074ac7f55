// The three mixture routines against values computed outside this code, one
// table of routine x case.  Every case is exact: the same bits on every
// platform, NaN matching NaN.
//
// Expected values from Python with IEEE doubles in the documented order,
// printed with repr():
//   cp_i = ((d*T + c)*T + b)*T + a, S = 0 + x1*cp_1 + x2*cp_2;
//   heat capacity S*0.001, enthalpy (S*0.001)*(T - 273.15);
//   r = 1/T, e_i = (r - 1/B_i)*A_i, mu_i = 10^e_i correctly rounded (from
//   60-digit decimal arithmetic), viscosity (0 + x1*mu_1 + x2*mu_2)*0.001.
// The viscosity cases pin the order of operations: A/T - A/B,
// (B - T)/(T*B)*A or exp(e*ln 10) each give other bits at 500 K, 1000 K,
// 10 K and 3 K.  At 392.75 K and 741.5 K glibc's pow gives other bits than
// the correctly rounded power; at 102 K the sum / 1000 differs from the sum
// * 0.001.  With NSPEC = 1 the second fraction is NaN: it must not be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "routines.h"

namespace kt38if::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct RoutineCase {
  MixtureRoutine routine;
  double temperature_k;
  double x1;
  double x2;
  double expected;
  std::int64_t nspec = 2;
};

void PrintTo(const RoutineCase& c, std::ostream* out) {
  *out << c.routine.name << " at " << c.temperature_k << " K, x = (" << c.x1 << ", " << c.x2
       << "), NSPEC " << c.nspec;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

class MixtureRoutines : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(MixtureRoutines, GiveTheDocumentedFormulaBitForBit) {
  const RoutineCase& c = GetParam();
  const double result = call_mixture(c.routine, c.temperature_k, c.x1, c.x2, c.nspec);
  EXPECT_TRUE(same_bits(result, c.expected))
      << std::hexfloat << result << " (expected " << c.expected << ")";
}

const RoutineCase kCases[] = {
    // Enthalpy: zero at 273.15 K for any composition, negative below.
    {kEnthalpy, 300.0, 1.0, 0.0, 0.7834223190000007},
    {kEnthalpy, 300.0, 0.0, 1.0, 0.7890636651000007},
    {kEnthalpy, 300.0, 0.79, 0.21, 0.7846070016810007},
    {kEnthalpy, 1000.0, 1.0, 0.0, 23.767995000000006},
    {kEnthalpy, 1000.0, 0.79, 0.21, 24.10415382132},
    {kEnthalpy, 1000.0, 0.5, 0.5, 24.568373146000003},
    {kEnthalpy, 200.0, 0.79, 0.21, -2.1410683022959995},
    {kEnthalpy, 200.0, 0.0, 1.0, -2.1007263815999995},
    {kEnthalpy, 273.15, 1.0, 0.0, 0.0},
    {kEnthalpy, 273.15, 0.0, 1.0, 0.0},
    {kEnthalpy, 273.15, 0.79, 0.21, 0.0},
    {kEnthalpy, 273.15, -3.0, 7.5, 0.0},
    {kEnthalpy, 500.0, 0.5, kNaN, 3.3582306875000003, 1},
    // Heat capacity: at T = 0 the species' constant terms.
    {kHeatCapacity, 300.0, 1.0, 0.0, 0.02917774},
    {kHeatCapacity, 300.0, 0.0, 1.0, 0.029387846000000002},
    {kHeatCapacity, 300.0, 0.5, 0.5, 0.029282793},
    {kHeatCapacity, 300.0, 0.79, 0.21, 0.029221862260000002},
    {kHeatCapacity, 1000.0, 1.0, 0.0, 0.03270000000000001},
    {kHeatCapacity, 1000.0, 0.79, 0.21, 0.0331624872},
    {kHeatCapacity, 200.0, 0.79, 0.21, 0.02926955984},
    {kHeatCapacity, 0.0, 1.0, 0.0, 0.03115},
    {kHeatCapacity, 0.0, 0.0, 1.0, 0.028106000000000003},
    {kHeatCapacity, 300.0, 1.0, kNaN, 0.02917774, 1},
    // Viscosity: exactly 1 cP at T = B_i; infinite at 0 K, NaN where a
    // fraction is zero.
    {kViscosity, 300.0, 1.0, 0.0, 2.2075618178142452e-05},
    {kViscosity, 300.0, 0.0, 1.0, 4.18707441625658e-05},
    {kViscosity, 300.0, 0.79, 0.21, 2.6232594634871354e-05},
    {kViscosity, 500.0, 0.79, 0.21, 1.9976332480866762e-05},
    {kViscosity, 1000.0, 0.79, 0.21, 1.6284876570901316e-05},
    {kViscosity, 200.0, 0.5, 0.5, 4.469505818522722e-05},
    {kViscosity, 150.0, 1.0, 0.0, 4.414818704303857e-05},
    {kViscosity, 77.0, 0.0, 1.0, 0.0002812146568903317},
    {kViscosity, 10.0, 0.79, 0.21, 11028.88222176547},
    {kViscosity, 3.0, 0.79, 0.21, 1.1143821019087603e+25},
    {kViscosity, 392.75, 0.79, 0.21, 2.2334740168930202e-05},
    {kViscosity, 741.5, 0.79, 0.21, 1.748704846503745e-05},
    {kViscosity, 102.0, 0.79, 0.21, 9.847879256819734e-05},
    {kViscosity, 46.14, 1.0, 0.0, 0.001},
    {kViscosity, 51.5, 0.0, 1.0, 0.001},
    {kViscosity, 0.0, 0.79, 0.21, kInfinity},
    {kViscosity, 0.0, 1.0, 0.0, kNaN},
    {kViscosity, 300.0, 1.0, kNaN, 2.2075618178142452e-05, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MixtureRoutines, ::testing::ValuesIn(kCases));

// Every species' viscosity falls as the temperature rises (every A_i > 0).
TEST(Viscosity, EachSpeciesFallsAsTemperatureRises) {
  for (const auto& [x1, x2] : {std::pair{1.0, 0.0}, {0.0, 1.0}}) {
    double previous = call_mixture(kViscosity, 50.0, x1, x2);
    for (double temperature_k = 100.0; temperature_k <= 3000.0; temperature_k += 50.0) {
      const double current = call_mixture(kViscosity, temperature_k, x1, x2);
      EXPECT_LT(current, previous) << temperature_k;
      previous = current;
    }
  }
}

}  // namespace
}  // namespace kt38if::test
