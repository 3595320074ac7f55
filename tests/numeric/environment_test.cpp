// The power of ten leaves the caller's floating-point environment and errno
// alone: no invalid, divide-by-zero or overflow flag for a valid call, even
// with those traps unmasked, and the same bits with flush-to-zero and
// denormals-are-zero set, but for subnormal results, which flush.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "floating_point_control.h"
#include "numeric/power_of_ten.h"

namespace kt38if::test {
namespace {

using numeric::power_of_ten;

std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Exponents with normal results, the fast path's and the accurate path's.
std::vector<double> normal_result_exponents() {
  std::mt19937_64 generator(0x30u);
  std::uniform_real_distribution<double> uniform(-307.6, 308.25);
  std::vector<double> exponents = {23.0, 1e-300, -0x1p-57, 0.0, 22.0, 307.5, -307.3};
  for (int i = 0; i < 200000; ++i) {
    exponents.push_back(uniform(generator));
  }
  return exponents;
}

TEST(PowerOfTenEnvironment, RaisesNothingForNormalResults) {
  const std::vector<double> exponents = normal_result_exponents();
  std::feclearexcept(FE_ALL_EXCEPT);
  std::uint64_t combined = 0;
  for (double y : exponents) {
    combined ^= bits_of(power_of_ten(y));
  }
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << combined;
  // Past the range: +inf and +0 come as constants, with no flag either.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(power_of_ten(400.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(power_of_ten(-400.0), 0.0);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

#if defined(__GLIBC__) && defined(__x86_64__)
TEST(PowerOfTenEnvironment, NoTrapWithTrapsUnmasked) {
  const std::vector<double> exponents = normal_result_exponents();
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  std::uint64_t combined = 0;
  for (double y : exponents) {
    combined ^= bits_of(power_of_ten(y));
  }
  combined ^= bits_of(power_of_ten(400.0)) ^ bits_of(power_of_ten(-400.0));
  fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  EXPECT_NE(combined, 0u);  // reached only if nothing trapped
}
#endif

// A quiet NaN in either lane comes back as NaN without the invalid flag: no
// floating-point comparison sees it.
TEST(PowerOfTenEnvironment, QuietNanRaisesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::feclearexcept(FE_ALL_EXCEPT);
  double first = 0;
  double second = 0;
  numeric::power_of_ten_pair(nan, 2.5, &first, &second);
  EXPECT_TRUE(std::isnan(first));
  numeric::power_of_ten_pair(1.5, -nan, &first, &second);
  EXPECT_TRUE(std::isnan(second));
  EXPECT_TRUE(std::isnan(power_of_ten(nan)));
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0);
}

TEST(PowerOfTenEnvironment, LeavesErrnoAlone) {
  for (double y :
       {1000.0, -1000.0, 308.3, -323.5, -330.0, 2.5, 0.0, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()}) {
    errno = 4321;
    static_cast<void>(power_of_ten(y));
    EXPECT_EQ(errno, 4321) << y;
  }
}

TEST(PowerOfTenEnvironment, FlushToZeroKeepsNormalResults) {
  const std::vector<double> exponents = normal_result_exponents();
  std::vector<double> plain;
  plain.reserve(exponents.size());
  for (double y : exponents) {
    plain.push_back(power_of_ten(y));
  }
  std::vector<double> flushed;
  flushed.reserve(exponents.size());
  double subnormal_result = 1.0;
  {
    const ScopedControl flush(kFlushToZero, 0);
    for (double y : exponents) {
      flushed.push_back(power_of_ten(y));
    }
    subnormal_result = power_of_ten(-310.0);
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < exponents.size(); ++i) {
    differing += bits_of(plain[i]) != bits_of(flushed[i]) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_TRUE(subnormal_result == 0.0 || subnormal_result == power_of_ten(-310.0));
}

}  // namespace
}  // namespace kt38if::test
