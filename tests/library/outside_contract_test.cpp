// Calls outside the host's contract, one table for every routine: no
// species (NSPEC of zero or less) and positions below 1.  Each row says what
// the call stores in RPROPS; the runner also checks that RVARS is untouched
// and that only KT38IF_PUAVMOLW writes its seventh argument, setting it to 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host_array.h"
#include "routines.h"

namespace kt38if::test {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Upper 32 bits all ones, lower 32 bits holding 2: negative as a 64-bit count.
constexpr auto kNegativeWithLowTwo = static_cast<std::int64_t>(0xFFFFFFFF00000002ULL);
// A position below 1: the row runs once with each of 0, -1, INT64_MIN and
// one whose low 32 bits alone would name element 2.
constexpr std::int64_t kBelowOne = 0x7EADBEEF;
constexpr std::int64_t kBelowOneValues[] = {0, -1, kMin, kNegativeWithLowTwo};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Stores { kNothing, kZero, kNaN };

// Each case's name starts with the routine's exported name less "KT38IF_".
struct OutsideCase {
  const char* name;
  std::int64_t nspec;
  double temperature_k;
  std::int64_t temperature_position;  // IVPTR(1)
  std::int64_t fraction_position;     // IVPTR(3), or IXPTR
  std::int64_t result_position;       // IPPTR
  Stores stores;
};

void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

// INT64_MIN where a routine must not use the position.  A read through it
// would not fault: (INT64_MIN - 1) reals wrap around to the guard element
// just before the array, which the expected results show was not read.
const OutsideCase kCases[] = {
    // No species.
    {"PUMOLWTS_NoSpecies", 0, 300.0, 1, 3, 1, Stores::kNothing},
    {"PUMOLWTS_NegativeCount", -1, 300.0, 1, 3, 1, Stores::kNothing},
    {"PUMOLWTS_NegativeWithLowTwo", kNegativeWithLowTwo, 300.0, 1, 3, 1, Stores::kNothing},
    {"PUAVMOLW_NoSpeciesLeavesIxptrUnused", 0, 300.0, 1, kMin, 1, Stores::kZero},
    {"PUAVMOLW_MostNegativeCount", kMin, 300.0, 1, kMin, 1, Stores::kZero},
    {"PUGENTHM_NoSpeciesLeavesFractionsUnused", 0, 500.0, 1, kMin, 1, Stores::kZero},
    {"PUGENTHM_NegativeCount", -4, 500.0, 1, kMin, 1, Stores::kZero},
    {"PUGENTHM_NegativeWithLowTwo", kNegativeWithLowTwo, 500.0, 1, kMin, 1, Stores::kZero},
    // The enthalpy routine still reads the temperature: 0 * (NaN - 273.15).
    {"PUGENTHM_NoSpeciesNaNTemperature", 0, kNaN, 1, kMin, 1, Stores::kNaN},
    {"PUGENTHM_NoSpeciesTemperatureBelowOne", 0, 300.0, kBelowOne, kMin, 1, Stores::kNothing},
    {"PUGHCAPMCV_NoSpeciesReadsNoState", 0, kNaN, kMin, kMin, 1, Stores::kZero},
    {"PUGHCAPMCV_NegativeWithLowTwo", kNegativeWithLowTwo, kNaN, kMin, kMin, 1, Stores::kZero},
    {"PUGVISC_NoSpeciesReadsNoState", 0, kNaN, kMin, kMin, 1, Stores::kZero},
    {"PUGVISC_MostNegativeCount", kMin, kNaN, kMin, kMin, 1, Stores::kZero},
    // Positions below 1 that the call would use.
    {"PUMOLWTS_ResultBelowOne", 2, 300.0, 1, 3, kBelowOne, Stores::kNothing},
    {"PUAVMOLW_FractionBelowOne", 2, 300.0, 1, kBelowOne, 1, Stores::kNothing},
    {"PUAVMOLW_ResultBelowOne", 2, 300.0, 1, 3, kBelowOne, Stores::kNothing},
    {"PUGENTHM_TemperatureBelowOne", 2, 300.0, kBelowOne, 3, 1, Stores::kNothing},
    {"PUGENTHM_FractionBelowOne", 2, 300.0, 1, kBelowOne, 1, Stores::kNothing},
    {"PUGENTHM_ResultBelowOne", 2, 300.0, 1, 3, kBelowOne, Stores::kNothing},
    {"PUGHCAPMCV_TemperatureBelowOne", 2, 300.0, kBelowOne, 3, 1, Stores::kNothing},
    {"PUGHCAPMCV_FractionBelowOne", 2, 300.0, 1, kBelowOne, 1, Stores::kNothing},
    {"PUGHCAPMCV_ResultBelowOne", 2, 300.0, 1, 3, kBelowOne, Stores::kNothing},
    {"PUGVISC_TemperatureBelowOne", 2, 300.0, kBelowOne, 3, 1, Stores::kNothing},
    {"PUGVISC_FractionBelowOne", 2, 300.0, 1, kBelowOne, 1, Stores::kNothing},
    {"PUGVISC_ResultBelowOne", 2, 300.0, 1, 3, kBelowOne, Stores::kNothing},
};

// The routine the case's name starts with.
const host::Routine* routine_of(const OutsideCase& c) {
  const std::string name(c.name);
  return host::find_routine(("KT38IF_" + name.substr(0, name.find('_'))).c_str());
}

std::int64_t substitute(std::int64_t position, std::int64_t below_one) {
  return position == kBelowOne ? below_one : position;
}

bool uses_below_one(const OutsideCase& c) {
  return c.temperature_position == kBelowOne || c.fraction_position == kBelowOne ||
         c.result_position == kBelowOne;
}

// RVARS = (T, unread, 0.79, 0.21); RPROPS of two elements.
void run(const OutsideCase& c, std::int64_t below_one) {
  HostArray rvars(4);
  rvars.at(1) = c.temperature_k;
  rvars.at(3) = 0.79;
  rvars.at(4) = 0.21;
  HostArray rprops(2);
  const std::int64_t nspec = c.nspec;
  const std::int64_t ivptr[3] = {substitute(c.temperature_position, below_one), 2,
                                 substitute(c.fraction_position, below_one)};
  const std::int64_t ixptr = substitute(c.fraction_position, below_one);
  const std::int64_t ipptr = substitute(c.result_position, below_one);
  std::int64_t seventh = -7;
  const auto rvars_before = rvars.snapshot();
  const auto rprops_before = rprops.snapshot();

  const host::Routine* routine = routine_of(c);
  ASSERT_NE(routine, nullptr) << c.name << " names no routine of the table";
  const host::EntryPoints& lib = routines();
  switch (routine->arguments) {
    case host::ArgumentKind::kMolecularWeights:
      (lib.*routine->molecular_weights)(nullptr, nullptr, rprops.data(), &nspec, nullptr, &ipptr,
                                        &seventh);
      break;
    case host::ArgumentKind::kMeanMolecularWeight:
      (lib.*routine->mean_molecular_weight)(rvars.data(), &nspec, rprops.data(), nullptr, &ixptr,
                                            &ipptr, &seventh);
      break;
    case host::ArgumentKind::kMixture:
      (lib.*routine->mixture)(rvars.data(), &nspec, rprops.data(), nullptr, ivptr, &ipptr,
                              &seventh);
      break;
  }

  EXPECT_EQ(rvars.changed_since(rvars_before), std::vector<std::int64_t>{});
  EXPECT_EQ(seventh, routine->arguments == host::ArgumentKind::kMeanMolecularWeight ? 1 : -7);
  if (c.stores == Stores::kNothing) {
    EXPECT_EQ(rprops.changed_since(rprops_before), std::vector<std::int64_t>{});
    return;
  }
  ASSERT_EQ(rprops.changed_since(rprops_before), std::vector<std::int64_t>{ipptr});
  if (c.stores == Stores::kZero) {
    EXPECT_EQ(rprops.at(ipptr), 0.0);
  } else {
    EXPECT_TRUE(std::isnan(rprops.at(ipptr))) << rprops.at(ipptr);
  }
}

class OutsideTheContract : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideTheContract, StoresWhatTheHeaderSays) {
  const OutsideCase& c = GetParam();
  if (!uses_below_one(c)) {
    run(c, 0);
    return;
  }
  for (const std::int64_t below_one : kBelowOneValues) {
    SCOPED_TRACE(testing::Message() << "position " << below_one);
    run(c, below_one);
  }
}

// A routine added to the table has its calls outside the contract here too.
TEST(OutsideTheContractTable, HasCasesForEveryRoutine) {
  for (const host::Routine& r : host::kRoutines) {
    bool found = false;
    for (const OutsideCase& c : kCases) {
      found = found || routine_of(c) == &r;
    }
    EXPECT_TRUE(found) << r.name << " has no case";
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, OutsideTheContract, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kt38if::test
