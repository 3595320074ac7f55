// Calls outside the host's contract, one table for every routine: no
// species (NSPEC of zero or less) and positions that name no element (below
// 1, or so large that the element would pass the end of the address space).
// Each row says what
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
// A position that names no element: the row runs once with each of 0, -1,
// INT64_MIN, one whose low 32 bits alone would name element 2, and two past
// the end of any address space.  Without the bound, 1 + 2^61 reals from the
// first element wrap round to the first element itself on a 64-bit machine,
// and 2^63 - 1 to two elements before it: both readable, both silently wrong.
constexpr std::int64_t kNoElement = 0x7EADBEEF;
constexpr std::int64_t kNoElementValues[] = {0,
                                             -1,
                                             kMin,
                                             kNegativeWithLowTwo,
                                             (std::int64_t{1} << 61) + 1,
                                             std::numeric_limits<std::int64_t>::max()};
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
    {"PUGENTHM_NoSpeciesTemperatureNamesNoElement", 0, 300.0, kNoElement, kMin, 1,
     Stores::kNothing},
    {"PUGHCAPMCV_NoSpeciesReadsNoState", 0, kNaN, kMin, kMin, 1, Stores::kZero},
    {"PUGHCAPMCV_NegativeWithLowTwo", kNegativeWithLowTwo, kNaN, kMin, kMin, 1, Stores::kZero},
    {"PUGVISC_NoSpeciesReadsNoState", 0, kNaN, kMin, kMin, 1, Stores::kZero},
    {"PUGVISC_MostNegativeCount", kMin, kNaN, kMin, kMin, 1, Stores::kZero},
    // Positions that name no element where the call would use them.
    {"PUMOLWTS_ResultNamesNoElement", 2, 300.0, 1, 3, kNoElement, Stores::kNothing},
    {"PUAVMOLW_FractionNamesNoElement", 2, 300.0, 1, kNoElement, 1, Stores::kNothing},
    {"PUAVMOLW_ResultNamesNoElement", 2, 300.0, 1, 3, kNoElement, Stores::kNothing},
    {"PUGENTHM_TemperatureNamesNoElement", 2, 300.0, kNoElement, 3, 1, Stores::kNothing},
    {"PUGENTHM_FractionNamesNoElement", 2, 300.0, 1, kNoElement, 1, Stores::kNothing},
    {"PUGENTHM_ResultNamesNoElement", 2, 300.0, 1, 3, kNoElement, Stores::kNothing},
    {"PUGHCAPMCV_TemperatureNamesNoElement", 2, 300.0, kNoElement, 3, 1, Stores::kNothing},
    {"PUGHCAPMCV_FractionNamesNoElement", 2, 300.0, 1, kNoElement, 1, Stores::kNothing},
    {"PUGHCAPMCV_ResultNamesNoElement", 2, 300.0, 1, 3, kNoElement, Stores::kNothing},
    {"PUGVISC_TemperatureNamesNoElement", 2, 300.0, kNoElement, 3, 1, Stores::kNothing},
    {"PUGVISC_FractionNamesNoElement", 2, 300.0, 1, kNoElement, 1, Stores::kNothing},
    {"PUGVISC_ResultNamesNoElement", 2, 300.0, 1, 3, kNoElement, Stores::kNothing},
};

// The routine the case's name starts with.
const host::Routine* routine_of(const OutsideCase& c) {
  const std::string name(c.name);
  return host::find_routine(("KT38IF_" + name.substr(0, name.find('_'))).c_str());
}

std::int64_t substitute(std::int64_t position, std::int64_t no_element) {
  return position == kNoElement ? no_element : position;
}

bool uses_no_element(const OutsideCase& c) {
  return c.temperature_position == kNoElement || c.fraction_position == kNoElement ||
         c.result_position == kNoElement;
}

// RVARS = (T, unread, 0.79, 0.21); RPROPS of two elements.
void run(const OutsideCase& c, std::int64_t no_element) {
  HostArray rvars(4);
  rvars.at(1) = c.temperature_k;
  rvars.at(3) = 0.79;
  rvars.at(4) = 0.21;
  HostArray rprops(2);
  const std::int64_t nspec = c.nspec;
  const std::int64_t ivptr[3] = {substitute(c.temperature_position, no_element), 2,
                                 substitute(c.fraction_position, no_element)};
  const std::int64_t ixptr = substitute(c.fraction_position, no_element);
  const std::int64_t ipptr = substitute(c.result_position, no_element);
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
  if (!uses_no_element(c)) {
    run(c, 0);
    return;
  }
  // The values go from those that land inside the host's arrays (0 and -1
  // reach the guards before the first element) to wild ones: a routine that
  // takes one as naming an element fails here by what it stored, before a
  // wild one would bring the suite down.
  for (const std::int64_t no_element : kNoElementValues) {
    SCOPED_TRACE(testing::Message() << "position " << no_element);
    run(c, no_element);
    if (HasFailure()) {
      break;
    }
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
