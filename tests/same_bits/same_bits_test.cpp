// The same bits everywhere: all the routines over a fixed set of calls give
// one digest on every platform the suite runs on (x86-64 Linux, the Windows
// DLL under Wine, ARM64 Linux under an emulator), and within a platform the
// same bits from a worker thread, at any x87 precision, with the invalid,
// divide-by-zero and overflow traps unmasked, and with flush-to-zero and
// denormals-are-zero set (but for results that are subnormal, which flush).
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "all_routines.h"
#include "fixed_calls.h"
#include "floating_point_control.h"
#include "routines.h"

namespace kt38if::test {
namespace {

// Every result but the molecular weights, which depend on no state.
constexpr std::size_t kResultsPerState = all_results_count() - 2;

// The bits of every result for the given states, molecular weights first.
std::vector<std::uint64_t> results_for(const std::vector<State>& states) {
  const host::EntryPoints& lib = routines();
  std::vector<std::uint64_t> bits;
  bits.reserve(2 + states.size() * kResultsPerState);
  const AllResults first = call_all_routines(lib, 300.0, 0.79, 0.21);
  bits.push_back(canonical_bits(first.molecular_weight_g_per_mol(0)));
  bits.push_back(canonical_bits(first.molecular_weight_g_per_mol(1)));
  for (const State& state : states) {
    const AllResults results = call_all_routines(lib, state.temperature_k, state.x1, state.x2);
    for (std::size_t i = 2; i < std::size(results.values); ++i) {
      bits.push_back(canonical_bits(results.values[i]));
    }
  }
  return bits;
}

bool is_finite_and_not_subnormal(std::uint64_t bits) {
  const std::uint64_t exponent = (bits >> 52) & 0x7ffu;
  const bool zero = (bits & 0x7fffffffffffffffu) == 0;
  return exponent != 0x7ffu && (exponent != 0 || zero);
}

// The states whose every result is a finite normal number or zero: the
// valid calls, on which unmasked traps must never fire.
std::vector<State> states_with_normal_results(const std::vector<State>& states,
                                              const std::vector<std::uint64_t>& results) {
  std::vector<State> kept;
  for (std::size_t i = 0; i < states.size(); ++i) {
    bool normal = true;
    for (std::size_t r = 0; r < kResultsPerState; ++r) {
      normal = normal && is_finite_and_not_subnormal(results[2 + i * kResultsPerState + r]);
    }
    if (normal) {
      kept.push_back(states[i]);
    }
  }
  return kept;
}

std::vector<std::uint64_t> on_worker_thread(const std::vector<State>& states) {
  std::vector<std::uint64_t> bits;
  std::thread worker([&] { bits = results_for(states); });
  worker.join();
  return bits;
}

#if defined(__x86_64__)
std::uint16_t x87_control_word() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void set_x87_control_word(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// The x87 precision-control field, bits 8 and 9: 24, 53 or 64 bits.
std::vector<std::uint64_t> at_x87_precision(std::uint16_t field, const std::vector<State>& states) {
  const std::uint16_t saved = x87_control_word();
  set_x87_control_word(static_cast<std::uint16_t>((saved & ~0x300u) | field));
  std::vector<std::uint64_t> bits = results_for(states);
  set_x87_control_word(saved);
  return bits;
}
#endif

// Runs `calls` with the given control bits set and cleared.
template <typename Calls>
std::vector<std::uint64_t> with_control(std::uint64_t set, std::uint64_t cleared, Calls calls) {
  const ScopedControl control(set, cleared);
  return calls();
}

std::size_t count_differences(const std::vector<std::uint64_t>& a,
                              const std::vector<std::uint64_t>& b) {
  if (a.size() != b.size()) {
    return a.size() > b.size() ? a.size() : b.size();
  }
  std::size_t differences = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differences += a[i] != b[i] ? 1 : 0;
  }
  return differences;
}

class SameBits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    states_ = new std::vector<State>(fixed_states());
    results_ = new std::vector<std::uint64_t>(results_for(*states_));
  }
  static void TearDownTestSuite() {
    delete states_;
    delete results_;
  }
  static const std::vector<State>& states() { return *states_; }
  static const std::vector<std::uint64_t>& results() { return *results_; }

 private:
  static std::vector<State>* states_;
  static std::vector<std::uint64_t>* results_;
};

std::vector<State>* SameBits::states_ = nullptr;
std::vector<std::uint64_t>* SameBits::results_ = nullptr;

TEST_F(SameBits, OneDigestOnEveryPlatform) {
  EXPECT_EQ(results().size(), kExpectedResults);
  EXPECT_EQ(digest(results()), kExpectedDigest)
      << std::hex << "digest 0x" << digest(results()) << " of " << std::dec << results().size()
      << " results";
}

TEST_F(SameBits, OnAWorkerThread) {
  EXPECT_EQ(count_differences(results(), on_worker_thread(states())), 0u);
}

#if defined(__x86_64__)
TEST_F(SameBits, AtEveryX87Precision) {
  EXPECT_EQ(count_differences(results(), at_x87_precision(0x000, states())), 0u) << "24 bits";
  EXPECT_EQ(count_differences(results(), at_x87_precision(0x200, states())), 0u) << "53 bits";
  EXPECT_EQ(count_differences(results(), at_x87_precision(0x300, states())), 0u) << "64 bits";
}
#endif

TEST_F(SameBits, WithTrapsUnmaskedOnValidCalls) {
  if (kTrapMasks == 0) {
    GTEST_SKIP() << "no trap control on this processor";
  }
  const std::vector<State> valid = states_with_normal_results(states(), results());
  const std::vector<std::uint64_t> expected = results_for(valid);
  EXPECT_GT(valid.size(), states().size() / 2);
  EXPECT_EQ(
      count_differences(expected, with_control(0, kTrapMasks, [&] { return results_for(valid); })),
      0u);
}

TEST_F(SameBits, WithFlushToZeroForNormalResults) {
  const std::vector<State> normal = states_with_normal_results(states(), results());
  // A subnormal species term flushed inside a normal sum could move its
  // last bit: keep the states at positive temperatures, where every species
  // term is above 0.01 cP.
  std::vector<State> positive;
  for (const State& state : normal) {
    if (state.temperature_k > 0) {
      positive.push_back(state);
    }
  }
  const std::vector<std::uint64_t> expected = results_for(positive);
  EXPECT_EQ(count_differences(expected,
                              with_control(kFlushToZero, 0, [&] { return results_for(positive); })),
            0u);
}

// A quiet NaN anywhere in the state passes through every routine without
// the invalid exception: a host that traps on invalid survives a NaN cell.
TEST(FloatingPointFlags, QuietNanRaisesNoInvalid) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const State states[] = {{nan, 0.79, 0.21},   {-nan, 1.0, 0.0}, {300.0, nan, 0.21},
                          {300.0, 0.79, -nan}, {nan, nan, nan},  {0.0, nan, 0.21}};
  std::feclearexcept(FE_ALL_EXCEPT);
  std::uint64_t combined = 0;
  {
    const ScopedControl invalid_unmasked(0, kInvalidMask);
    for (const State& state : states) {
      const AllResults results =
          call_all_routines(routines(), state.temperature_k, state.x1, state.x2);
      combined ^= canonical_bits(results.of(&host::EntryPoints::pugvisc)) ^
                  canonical_bits(results.of(&host::EntryPoints::pugenthm));
    }
  }
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
  EXPECT_NE(combined, 1U);  // reached only if nothing trapped
}

// Below 0 K the viscosity's exponents grow without bound as T nears 0: for
// |T| under A_1 / DBL_MAX = 5.02e-307, (1/T - 1/B_1) * A_1 overflows to
// -infinity, raising overflow although the viscosity is a finite 0, whatever
// the fractions (both species' exponents are always formed).  Just outside
// that edge nothing is raised.
TEST(FloatingPointFlags, OverflowOnlyWhereTheExponentOverflows) {
  struct Case {
    double temperature_k;
    double x1;
    double x2;
    bool overflows;
  };
  const Case cases[] = {{-5.03e-307, 1.0, 0.0, false}, {-5.01e-307, 1.0, 0.0, true},
                        {-5.03e-307, 0.0, 1.0, false}, {-5.01e-307, 0.0, 1.0, true},
                        {-6e-307, 0.79, 0.21, false},  {-1e-310, 0.79, 0.21, true}};
  for (const Case& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const AllResults results = call_all_routines(routines(), c.temperature_k, c.x1, c.x2);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW) != 0, c.overflows) << c.temperature_k;
    EXPECT_EQ(results.of(&host::EntryPoints::pugvisc), 0.0) << c.temperature_k;
  }
}

// Denormals-are-zero reads a subnormal input as 0: a subnormal fraction times
// a huge heat capacity, normal without it, becomes 0.
TEST(FloatingPointFlags, DenormalsAreZeroReadsSubnormalInputsAsZero) {
  if (kFlushToZero == 0) {
    GTEST_SKIP() << "no flush-to-zero control on this processor";
  }
  const double plain =
      call_all_routines(routines(), 1e100, 1e-310, 0.0).of(&host::EntryPoints::pughcapmcv);
  double flushed = 1.0;
  {
    const ScopedControl flush(kFlushToZero, 0);
    flushed = call_all_routines(routines(), 1e100, 1e-310, 0.0).of(&host::EntryPoints::pughcapmcv);
  }
  EXPECT_LT(plain, -1e-22);
  EXPECT_EQ(flushed, 0.0);
}

}  // namespace
}  // namespace kt38if::test
