// How the routines find their inputs and result in the host's arrays:
// 1-based 64-bit positions, aliasing and counts above two.  Counts and
// positions below the contract are in outside_contract_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "boundary/positions.h"
#include "host_array.h"
#include "reserved_memory.h"
#include "routines.h"

namespace kt38if::test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
using Positions = std::vector<std::int64_t>;

class EachMixtureRoutine : public ::testing::TestWithParam<MixtureRoutine> {};

INSTANTIATE_TEST_SUITE_P(Routines, EachMixtureRoutine, ::testing::ValuesIn(kMixtureRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EachMixtureRoutine, ReadsTemperatureAtFiveAndFractionsFromSevenSkippingSix) {
  const double reference = call_mixture(GetParam(), 300.0, 0.79, 0.21);
  HostArray rvars(10);
  rvars.at(5) = 300.0;
  rvars.at(6) = std::numeric_limits<double>::quiet_NaN();
  rvars.at(7) = 0.79;
  rvars.at(8) = 0.21;
  HostArray rprops(8);
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {5, 6, 7};
  const std::int64_t ipptr = 5;
  const auto before = rprops.snapshot();

  GetParam().get()(rvars.data(), &nspec, rprops.data(), nullptr, ivptr, &ipptr, nullptr);

  EXPECT_EQ(rprops.changed_since(before), Positions{5});
  EXPECT_EQ(rprops.at(5), reference);
}

TEST_P(EachMixtureRoutine, OneArrayAsStateAndResultOverwritesTheTemperatureWithTheResult) {
  const double reference = call_mixture(GetParam(), 300.0, 0.79, 0.21);
  HostArray shared(4);
  shared.at(1) = 300.0;
  shared.at(3) = 0.79;
  shared.at(4) = 0.21;
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ipptr = 1;
  const auto before = shared.snapshot();

  GetParam().get()(shared.data(), &nspec, shared.data(), nullptr, ivptr, &ipptr, nullptr);

  EXPECT_EQ(shared.changed_since(before), Positions{1});
  EXPECT_EQ(shared.at(1), reference);
}

TEST_P(EachMixtureRoutine, CountsAboveTwoActAsTwo) {
  const double two = call_mixture(GetParam(), 300.0, 0.79, 0.21, 2);
  // call_mixture leaves the element after x2 holding a NaN: reading it would show.
  EXPECT_EQ(call_mixture(GetParam(), 300.0, 0.79, 0.21, 3), two);
  EXPECT_EQ(call_mixture(GetParam(), 300.0, 0.79, 0.21, kMax), two);
}

TEST(MeanMolecularWeightPositions, ReadsFractionsAtFiveAndStoresAtOne) {
  HostArray rvars(6);
  rvars.at(5) = 0.79;
  rvars.at(6) = 0.21;
  HostArray rprops(2);
  const std::int64_t nspec = 2;
  const std::int64_t ixptr = 5;
  const std::int64_t ipptr = 1;
  std::int64_t iflag = 0;
  const auto before = rprops.snapshot();

  routines().puavmolw(rvars.data(), &nspec, rprops.data(), nullptr, &ixptr, &ipptr, &iflag);

  EXPECT_EQ(rprops.changed_since(before), Positions{1});
  EXPECT_EQ(rprops.at(1), 28.84);
  EXPECT_EQ(iflag, 1);
}

TEST(MeanMolecularWeightPositions, ResultOverTheFirstFractionOfTheSameArray) {
  HostArray shared(3);
  shared.at(2) = 0.79;
  shared.at(3) = 0.21;
  const std::int64_t nspec = 2;
  const std::int64_t ixptr = 2;
  const std::int64_t ipptr = 2;
  std::int64_t iflag = 0;
  const auto before = shared.snapshot();

  routines().puavmolw(shared.data(), &nspec, shared.data(), nullptr, &ixptr, &ipptr, &iflag);

  EXPECT_EQ(shared.changed_since(before), Positions{2});
  EXPECT_EQ(shared.at(2), 28.84);
}

// Positions are 64-bit: 2^32 + 1 names element 2^32 + 1, not element 1, and
// 2^31 + 1, negative as a 32-bit number, names element 2^31 + 1.
class WidePositions : public ::testing::TestWithParam<std::int64_t> {
 protected:
  void SetUp() override {
    if (!array_.reserved() || !array_.commit(1, 8) || !array_.commit(wide_, wide_ + 8)) {
      GTEST_SKIP() << "cannot reserve a host array of " << wide_ + 8
                   << " reals here: " << array_.failure();
    }
    // A different state where a narrowed position would land.
    array_.at(1) = 1000.0;
    array_.at(3) = 0.5;
    array_.at(4) = 0.5;
    array_.at(wide_) = 300.0;
    array_.at(wide_ + 2) = 0.79;
    array_.at(wide_ + 3) = 0.21;
  }

  const std::int64_t wide_ = GetParam();
  ReservedArray array_{wide_ + 9};
};

TEST_P(WidePositions, MixtureRoutinesReadAndStoreThere) {
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {wide_, wide_ + 1, wide_ + 2};
  const std::int64_t ipptr = wide_ + 5;
  for (const MixtureRoutine& routine : kMixtureRoutines) {
    array_.at(wide_ + 5) = untouched_pattern();
    routine.get()(array_.data(), &nspec, array_.data(), nullptr, ivptr, &ipptr, nullptr);
    EXPECT_EQ(array_.at(wide_ + 5), call_mixture(routine, 300.0, 0.79, 0.21)) << routine.name;
    EXPECT_TRUE(is_untouched(array_.at(6))) << routine.name;
  }
}

TEST_P(WidePositions, MolecularWeightRoutinesReadAndStoreThere) {
  const std::int64_t nspec = 2;
  const std::int64_t ixptr = wide_ + 2;
  const std::int64_t ipptr = wide_ + 5;
  std::int64_t iflag = 0;
  routines().puavmolw(array_.data(), &nspec, array_.data(), nullptr, &ixptr, &ipptr, &iflag);
  EXPECT_EQ(array_.at(wide_ + 5), 28.84);

  routines().pumolwts(nullptr, nullptr, array_.data(), &nspec, nullptr, &ipptr, nullptr);
  EXPECT_EQ(array_.at(wide_ + 5), 28.0);
  EXPECT_EQ(array_.at(wide_ + 6), 32.0);
  EXPECT_TRUE(is_untouched(array_.at(6)));
  EXPECT_TRUE(is_untouched(array_.at(7)));
}

INSTANTIATE_TEST_SUITE_P(Beyond32Bits, WidePositions,
                         ::testing::Values((std::int64_t{1} << 31) + 1,
                                           (std::int64_t{1} << 32) + 1));

// The bound at the end of the address space, on arrays placed just below it
// (nothing is read through these addresses): a position names an element only
// if all of the element's bytes lie below the end.
TEST(AddressSpaceEnd, NamesTheLastWholeElementAndNothingAfterIt) {
  using boundary::names_element;
  using boundary::names_run;
  constexpr std::uintptr_t kEnd = std::numeric_limits<std::uintptr_t>::max();
  // Element 3 of this array holds the last 8 bytes of the address space.
  const auto* three_left = reinterpret_cast<const double*>(kEnd - 3 * sizeof(double) + 1);
  EXPECT_TRUE(names_element(three_left, 1));
  EXPECT_TRUE(names_element(three_left, 3));
  EXPECT_FALSE(names_element(three_left, 4));
  EXPECT_FALSE(names_element(three_left, 0));
  EXPECT_TRUE(names_run(three_left, 2, 2));
  EXPECT_FALSE(names_run(three_left, 3, 2));
  // Element 1 alone fits.
  const auto* one_left = reinterpret_cast<const double*>(kEnd - sizeof(double) + 1);
  EXPECT_TRUE(names_element(one_left, 1));
  EXPECT_FALSE(names_element(one_left, 2));
  EXPECT_FALSE(names_run(one_left, 1, 2));
  // From address 0 the address space holds (kEnd + 1) / 8 reals: 2^61 on a
  // 64-bit machine, 2^29 on wasm32.
  const double* at_zero = nullptr;
  const auto whole_space = static_cast<std::int64_t>(kEnd / sizeof(double)) + 1;
  EXPECT_TRUE(names_element(at_zero, whole_space));
  EXPECT_FALSE(names_element(at_zero, whole_space + 1));
  EXPECT_FALSE(names_element(at_zero, std::numeric_limits<std::int64_t>::max()));
}

// The bound, position by position, against the run's last byte computed
// with every step checked for overflow: for arrays at and near address 0,
// around the middle of the address space and in its last bytes, aligned to
// a real and not, at the positions where a run starts to pass the end and
// where the check's quick path hands over to the exact one.
bool run_ends_before_the_end(std::uintptr_t first_byte, std::int64_t position, int count) {
  std::uintptr_t offset = 0;
  std::uintptr_t bytes = 0;
  std::uintptr_t last_byte = 0;
  return position >= 1 && !__builtin_sub_overflow(position, 1, &offset) &&
         !__builtin_mul_overflow(offset, sizeof(double), &bytes) &&
         !__builtin_add_overflow(bytes, count * sizeof(double) - 1, &bytes) &&
         !__builtin_add_overflow(first_byte, bytes, &last_byte);
}

TEST(AddressSpaceEnd, EveryRunAgreesWithTheEndInWiderArithmetic) {
  constexpr std::uintptr_t kEnd = std::numeric_limits<std::uintptr_t>::max();
  std::vector<std::uintptr_t> firsts;
  for (std::uintptr_t near = 0; near < 40; ++near) {
    firsts.push_back(near);                  // at and just above address 0
    firsts.push_back(kEnd - near);           // the last bytes
    firsts.push_back(kEnd / 2 - 20 + near);  // about the middle
  }
  int checked = 0;
  for (const std::uintptr_t first_byte : firsts) {
    const auto* first = reinterpret_cast<const double*>(first_byte);  // NOLINT
    // About the reals up to the end: the runs pass it from about position
    // room - count + 2 on, and the quick path gives way at about room / 2.
    const auto room = static_cast<std::int64_t>((kEnd - first_byte) / sizeof(double));
    std::vector<std::int64_t> positions = {kMax, std::numeric_limits<std::int64_t>::min(), -1, 0};
    for (const std::int64_t around : {std::int64_t{1}, room / 2, room - 2, room, room + 2}) {
      for (std::int64_t step = -3; step <= 3; ++step) {
        positions.push_back(around + step);
      }
    }
    for (const std::int64_t position : positions) {
      for (const int count : {1, 2, 3}) {
        const bool fits = run_ends_before_the_end(first_byte, position, count);
        ASSERT_EQ(boundary::names_run(first, position, count), fits)
            << "array at 0x" << std::hex << first_byte << std::dec << ", position " << position
            << ", run of " << count;
        // The routines' quick test may pass over a run that fits, never
        // accept one that does not.
        ASSERT_TRUE(fits ||
                    !boundary::all_well_inside(boundary::PositionIn<double>{first, position}))
            << "the quick test accepts position " << position << " of an array at 0x" << std::hex
            << first_byte << std::dec << " for a run of " << count;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

// The quick test takes every call on an ordinary array, whatever the order
// of its positions, and gives way where any one position names nothing.
TEST(AddressSpaceEnd, TheQuickTestTakesOrdinaryArraysAndNoPositionBelowOne) {
  using boundary::all_well_inside;
  using boundary::PositionIn;
  std::vector<double> results(4);
  std::vector<double> state(1 << 16);
  const std::int64_t last = static_cast<std::int64_t>(state.size()) - 1;
  EXPECT_TRUE(all_well_inside(PositionIn<double>{results.data(), 4},
                              PositionIn<double>{state.data(), 1},
                              PositionIn<double>{state.data(), last}));
  for (const std::int64_t nothing :
       {std::int64_t{0}, std::int64_t{-1}, kMax, std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_FALSE(all_well_inside(PositionIn<double>{results.data(), 1},
                                 PositionIn<double>{state.data(), nothing},
                                 PositionIn<double>{state.data(), 1}))
        << nothing;
    EXPECT_FALSE(all_well_inside(PositionIn<double>{results.data(), nothing})) << nothing;
  }
}

// The routines apply that bound to whole runs, before they read anything:
// here element 1 of each run fits below the end and element 2 does not, or
// the result is element 2 of such an array.  The
// addresses hold no memory, so a read or a write through them would fault.
struct RunPastTheEnd {
  const char* routine;
  void (*call)();
};

double* one_real_before_the_end() {
  constexpr std::uintptr_t kEnd = std::numeric_limits<std::uintptr_t>::max();
  return reinterpret_cast<double*>(kEnd - sizeof(double) + 1);  // NOLINT
}

template <std::size_t I>
void mixture_fractions_past_the_end() {
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 1};
  const std::int64_t first = 1;
  HostArray rprops(2);
  const auto before = rprops.snapshot();
  kMixtureRoutines[I].get()(one_real_before_the_end(), &nspec, rprops.data(), nullptr, ivptr,
                            &first, nullptr);
  EXPECT_EQ(rprops.changed_since(before), Positions{});
}

// The state in an ordinary array, the result one real past the end.
template <std::size_t I>
void mixture_result_past_the_end() {
  HostArray rvars(4);
  rvars.at(1) = 300.0;
  rvars.at(3) = 0.79;
  rvars.at(4) = 0.21;
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t second = 2;
  kMixtureRoutines[I].get()(rvars.data(), &nspec, one_real_before_the_end(), nullptr, ivptr,
                            &second, nullptr);
}

void mean_molecular_weight_result_past_the_end() {
  HostArray rvars(2);
  rvars.at(1) = 0.79;
  rvars.at(2) = 0.21;
  const std::int64_t nspec = 2;
  const std::int64_t first = 1;
  const std::int64_t second = 2;
  std::int64_t iflag = 0;
  routines().puavmolw(rvars.data(), &nspec, one_real_before_the_end(), nullptr, &first, &second,
                      &iflag);
  EXPECT_EQ(iflag, 1);
}

void mean_molecular_weight_fractions_past_the_end() {
  const std::int64_t nspec = 2;
  const std::int64_t first = 1;
  HostArray rprops(2);
  const auto before = rprops.snapshot();
  std::int64_t iflag = 0;
  routines().puavmolw(one_real_before_the_end(), &nspec, rprops.data(), nullptr, &first, &first,
                      &iflag);
  EXPECT_EQ(iflag, 1);
  EXPECT_EQ(rprops.changed_since(before), Positions{});
}

void molecular_weights_past_the_end() {
  const std::int64_t nspec = 2;
  const std::int64_t first = 1;
  routines().pumolwts(nullptr, nullptr, one_real_before_the_end(), &nspec, nullptr, &first,
                      nullptr);
}

// Every mixture routine of the table, both ways, and the other two.
template <std::size_t... I>
std::vector<RunPastTheEnd> runs_past_the_end(std::index_sequence<I...> /*mixture routines*/) {
  return {{kMixtureRoutines[I].name, mixture_fractions_past_the_end<I>}...,
          {kMixtureRoutines[I].name, mixture_result_past_the_end<I>}...,
          {"KT38IF_PUAVMOLW", mean_molecular_weight_fractions_past_the_end},
          {"KT38IF_PUAVMOLW", mean_molecular_weight_result_past_the_end},
          {"KT38IF_PUMOLWTS", molecular_weights_past_the_end}};
}

TEST(AddressSpaceEnd, ARunPastTheEndIsNeitherReadNorWritten) {
  for (const RunPastTheEnd& run :
       runs_past_the_end(std::make_index_sequence<std::size(kMixtureRoutines)>())) {
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
    // In a child, so that a routine that checks only the run's first element
    // fails this test by name instead of bringing the suite down.
    EXPECT_EXIT(
        {
          run.call();
          std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << run.routine
        << " read or wrote past the end of the address space: it checked a run's first "
           "element only, or a position against another array";
#else
    run.call();
#endif
  }
}

}  // namespace
}  // namespace kt38if::test
