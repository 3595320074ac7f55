#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "host_array.h"
#include "routines.h"

namespace kt38if::test {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Upper 32 bits all ones, lower 32 bits holding 2: negative as a 64-bit count.
constexpr auto kNegativeWithLowTwo = static_cast<std::int64_t>(0xFFFFFFFF00000002ULL);

struct MolwtsCase {
  std::int64_t nspec;
  std::vector<std::int64_t> written;  // positions of RPROPS that receive a value
};

void PrintTo(const MolwtsCase& c, std::ostream* out) { *out << "NSPEC " << c.nspec; }

class SpeciesMolecularWeights : public ::testing::TestWithParam<MolwtsCase> {};

TEST_P(SpeciesMolecularWeights, StoresOneWeightPerSpeciesFromTheResultPosition) {
  HostArray rprops(6);
  const std::int64_t nspec = GetParam().nspec;
  const std::int64_t ipptr = 3;
  const auto before = rprops.snapshot();

  routines().pumolwts(nullptr, nullptr, rprops.data(), &nspec, nullptr, &ipptr, nullptr);

  EXPECT_EQ(rprops.changed_since(before), GetParam().written);
  const double expected[] = {28.0, 32.0};
  for (std::size_t i = 0; i < GetParam().written.size(); ++i) {
    EXPECT_EQ(rprops.at(GetParam().written[i]), expected[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, SpeciesMolecularWeights,
                         ::testing::Values(MolwtsCase{2, {3, 4}}, MolwtsCase{1, {3}},
                                           MolwtsCase{0, {}}, MolwtsCase{-1, {}},
                                           MolwtsCase{kMin, {}},
                                           MolwtsCase{kNegativeWithLowTwo, {}},
                                           MolwtsCase{3, {3, 4}}, MolwtsCase{kMax, {3, 4}}));

struct MeanCase {
  double x1;
  double x2;
  std::int64_t nspec;
  double mean_g_per_mol;
};

void PrintTo(const MeanCase& c, std::ostream* out) {
  *out << "x = (" << c.x1 << ", " << c.x2 << "), NSPEC " << c.nspec;
}

class MeanMolecularWeight : public ::testing::TestWithParam<MeanCase> {};

// Weighted sums worked by hand (28*x1 + 32*x2, exact in binary for these
// fractions; 28.84 is the double nearest to 0.79*28 + 0.21*32 as computed in
// double arithmetic).
TEST_P(MeanMolecularWeight, IsTheFractionWeightedSumOfSpeciesWeights) {
  const MeanCase& c = GetParam();
  EXPECT_EQ(call_mean_molecular_weight(c.x1, c.x2, c.nspec), c.mean_g_per_mol);
}

INSTANTIATE_TEST_SUITE_P(
    Mixtures, MeanMolecularWeight,
    ::testing::Values(MeanCase{1.0, 0.0, 2, 28.0}, MeanCase{0.0, 1.0, 2, 32.0},
                      MeanCase{0.5, 0.5, 2, 30.0}, MeanCase{0.79, 0.21, 2, 28.84},
                      // Fractions are not normalised.
                      MeanCase{-1.0, 2.0, 2, 36.0}, MeanCase{1.0, 1.0, 2, 60.0},
                      // The second species is ignored with one species.
                      MeanCase{0.5, 0.5, 1, 14.0},
                      // No species: zero, and the flag is still set.
                      MeanCase{0.5, 0.5, 0, 0.0}, MeanCase{0.5, 0.5, kNegativeWithLowTwo, 0.0},
                      // Above two species: the element after x2 is never read.
                      MeanCase{0.79, 0.21, 3, 28.84}, MeanCase{0.79, 0.21, kMax, 28.84}));

}  // namespace
}  // namespace kt38if::test
