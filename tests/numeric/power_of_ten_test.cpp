// The library's power of ten against MPFR's correctly rounded 10^y: special
// values, the exact and halfway cases, the edges of every range, the tables
// themselves, the exponents that the viscosity routine forms and millions of
// random exponents.  The inputs on which the fast path's rounding test
// cannot decide are collected and each one is checked too.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mpfr_reference.h"
#include "numeric/power_of_ten.h"
#include "numeric/power_of_ten_fast.h"
#include "numeric/power_of_ten_tables.h"
#include "species/tables.h"

namespace kt38if::test {
namespace {

using numeric::power_of_ten;
using numeric::power_of_ten_accurate;
using numeric::power_of_ten_fast;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool in_fast_range(double y) { return std::fabs(y) >= 0x1p-56 && std::fabs(y) < 307.0; }

// What a sweep found: mismatches, and how often the fast path left the
// decision to the accurate path.
struct Tally {
  std::int64_t checked = 0;
  std::int64_t fast_undecided = 0;
  std::vector<double> mismatches;

  void check(double y) {
    ++checked;
    const double expected = reference_power_of_ten(y);
    const double result = power_of_ten(y);
    if (!same_double(result, expected)) {
      mismatches.push_back(y);
    }
    double fast = 0;
    if (in_fast_range(y) && !power_of_ten_fast(y, &fast)) {
      // A hard case: the accurate path alone must get it right.
      ++fast_undecided;
      if (!same_double(power_of_ten_accurate(y), expected)) {
        mismatches.push_back(y);
      }
    }
  }

  void expect_none(const std::string& what) const {
    std::cout << what << ": " << checked << " exponents, fast path undecided on " << fast_undecided;
    if (fast_undecided > 0) {
      std::cout << " (one in " << checked / fast_undecided << ")";
    }
    std::cout << "\n";
    EXPECT_TRUE(mismatches.empty())
        << mismatches.size() << " differ from MPFR, first at y = " << std::hexfloat
        << mismatches.front();
  }
};

TEST(PowerOfTen, SpecialValues) {
  struct Case {
    double y;
    double expected;
  };
  const Case cases[] = {
      {0.0, 1.0},
      {-0.0, 1.0},
      {0x1p-1074, 1.0},
      {-0x1p-60, 1.0},
      {kInfinity, kInfinity},
      {-kInfinity, 0.0},
      {1000.0, kInfinity},
      {std::numeric_limits<double>::max(), kInfinity},
      {-1000.0, 0.0},
      {-std::numeric_limits<double>::max(), 0.0},
      {-1.0, 0.1},
      {-2.0, 0.01},
      {0.5, 3.1622776601683795},
      {308.0, 1e308},
      {-308.0, 1e-308},  // subnormal
      {-323.0, 1e-323},  // two units of 2^-1074
      {-324.0, 0.0},
  };
  for (const Case& c : cases) {
    const double result = power_of_ten(c.y);
    EXPECT_EQ(bits_of(result), bits_of(c.expected))
        << std::hexfloat << "10^" << c.y << " = " << result;
  }
  EXPECT_TRUE(std::isnan(power_of_ten(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(power_of_ten(-std::numeric_limits<double>::quiet_NaN())));
}

// 10^0 .. 10^22 are doubles; 10^23 lies halfway between 0x1.52d02c7e14af6p+76
// and the next double up, and rounds to the even one.
TEST(PowerOfTen, ExactPowersAndTheHalfwayCase) {
  const double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  for (int n = 0; n <= 22; ++n) {
    EXPECT_EQ(power_of_ten(n), exact[n]) << "10^" << n;
    EXPECT_EQ(power_of_ten_accurate(n == 0 ? 0x1p-50 : n),
              n == 0 ? power_of_ten(0x1p-50) : exact[n]);
  }
  EXPECT_EQ(bits_of(power_of_ten(23.0)), 0x44b52d02c7e14af6u);
  EXPECT_EQ(bits_of(power_of_ten_accurate(23.0)), 0x44b52d02c7e14af6u);
  double fast = 0;
  EXPECT_FALSE(power_of_ten_fast(23.0, &fast))
      << "the halfway case must not pass the rounding test";
}

// Around every threshold: the ends of the fast range, overflow, the
// smallest normal, the smallest subnormal and the last y that rounds to
// something above zero; and inside [2^-56, 2^-55), where 10^y rounds below 1
// for negative y (-0x1.bcb7b1526e50ep-56 gives 0x1.fffffffffffffp-1), so that
// the "answer 1" threshold cannot move up.
TEST(PowerOfTen, EdgesOfEveryRange) {
  Tally tally;
  const double edges[] = {0x1p-56,
                          307.0,
                          308.25471555991675,
                          308.26,
                          -307.6526555685888,
                          -323.3062153431158,
                          -323.60724533877976,
                          -323.7,
                          1.0,
                          23.0,
                          -0x1p-56,
                          -307.0,
                          -0x1.bcb7b1526e50ep-56,
                          0x1p-55};
  for (double edge : edges) {
    for (double sign : {1.0, -1.0}) {
      double y = sign * edge;
      for (int step = 0; step < 2000; ++step) {
        y = std::nextafter(y, -kInfinity);
      }
      for (int step = 0; step < 4000; ++step) {
        tally.check(y);
        y = std::nextafter(y, kInfinity);
      }
    }
  }
  tally.expect_none("edges");
}

// Each exponent the viscosity routine forms, (1/T - 1/B)*A, for both
// species: temperatures from 0.25 K to 10^6 K, and negative ones from
// -10^6 K up to -0.25 K, where the results fall through the subnormals to 0.
TEST(PowerOfTen, ViscosityExponents) {
  Tally tally;
  constexpr int kPerDecade = 150000;
  for (const auto& constants : species::VISCOEF) {
    for (double sign : {1.0, -1.0}) {
      const double decades = std::log10(1e6 / 0.25);
      const int points = static_cast<int>(decades * kPerDecade * (sign > 0 ? 1.0 : 0.2));
      for (int i = 0; i <= points; ++i) {
        const double temperature_k = sign * 0.25 * std::pow(10.0, decades * i / points);
        const double reciprocal = 1.0 / temperature_k;
        tally.check((reciprocal - 1.0 / constants.b_k) * constants.a);
      }
    }
  }
  tally.expect_none("viscosity exponents");
}

// Random exponents: uniform over [-330, 310] in shards, and bit patterns
// with every exponent field, either sign and any mantissa.
class RandomExponents : public ::testing::TestWithParam<int> {};

TEST_P(RandomExponents, AgreeWithMpfr) {
  constexpr int kUniformPerShard = 2500000;
  std::mt19937_64 generator(0x6b743338u + GetParam());
  std::uniform_real_distribution<double> uniform(-330.0, 310.0);
  Tally tally;
  for (int i = 0; i < kUniformPerShard; ++i) {
    tally.check(uniform(generator));
  }
  tally.expect_none("uniform shard " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomExponents, ::testing::Range(0, 4));

TEST(PowerOfTen, RandomBitPatternsInEveryBinade) {
  std::mt19937_64 generator(0x10u);
  Tally tally;
  for (std::uint64_t field = 0; field < 2048; ++field) {
    for (int i = 0; i < 500; ++i) {
      const std::uint64_t bits = (field << 52) | (generator() & ((std::uint64_t{1} << 52) - 1)) |
                                 (generator() & (std::uint64_t{1} << 63));
      double y = 0;
      std::memcpy(&y, &bits, sizeof y);
      tally.check(y);
    }
  }
  tally.expect_none("bit patterns");
}

// The accurate path on its own, where the fast path would normally answer.
TEST(PowerOfTen, AccuratePathAloneAgreesWithMpfr) {
  std::mt19937_64 generator(0x20u);
  std::uniform_real_distribution<double> uniform(-323.7, 308.26);
  std::int64_t mismatches = 0;
  for (int i = 0; i < 1000000; ++i) {
    double y = uniform(generator);
    if (i % 4 == 0) {
      y = std::ldexp(y / 512.0, -static_cast<int>(generator() % 48));
    }
    if (std::fabs(y) < 0x1p-56) {
      continue;
    }
    if (!same_double(power_of_ten_accurate(y), reference_power_of_ten(y))) {
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kt38if::test
