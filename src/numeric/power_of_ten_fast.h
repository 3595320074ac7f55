// The fast path of the power of ten, inline and two values at a time: the
// viscosity routine raises 10 to one exponent per species, and the two
// evaluations share every instruction.  Always inlined: a call would pass
// the pair through memory.  Each lane is IEEE double arithmetic
// (SSE2 on x86-64, NEON on ARM64), in the order written, so a lane gives the
// bits a scalar evaluation would.  See power_of_ten.h for the method.
#ifndef KT38IF_NUMERIC_POWER_OF_TEN_FAST_H
#define KT38IF_NUMERIC_POWER_OF_TEN_FAST_H

#include <cstdint>
#include <utility>

#include "numeric/bits.h"
#include "numeric/power_of_ten_tables.h"

namespace kt38if::numeric {

using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

namespace fast {
// |y| below 307: 10^y is normal, and 2^k below fits an exponent field.  The
// range test compares the high 32 bits of |y|'s pattern as integers (307's
// low word is zero): a floating-point compare of a NaN would raise invalid,
// SSE2 having no quiet "less than", and SSE2 has 32-bit integer compares
// only.
inline constexpr double kLimit = 307.0;
inline constexpr std::int32_t kLimitHighWord = 0x40733000;
static_assert(__builtin_bit_cast(std::uint64_t, kLimit) ==
              static_cast<std::uint64_t>(kLimitHighWord) << 32U);
// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer,
// which then stands in the low bits of the sum.
inline constexpr double kRoundingShifter = 0x1.8p52;
inline constexpr std::uint64_t kRoundingShifterBits = 0x4338000000000000U;
// Adding 1.5 * 2^16 rounds |r| < 2^-9 to a multiple of 2^-36: 27 bits.
inline constexpr double kSplitShifter = 0x1.8p16;
inline constexpr double kBound = 0x1p-65;
inline constexpr std::uint64_t kExponentBias = 1023;
inline constexpr int kStepBits = 7;
inline constexpr int kMantissaBits = 52;
}  // namespace fast

// N doubles side by side, and their patterns, masks and 32-bit halves.
// (GCC takes a vector size that depends on N in a typedef only.)
template <int N>
struct Lanes {
  typedef double Real __attribute__((vector_size(8 * N)));         // NOLINT(modernize-use-using)
  typedef std::uint64_t Bits __attribute__((vector_size(8 * N)));  // NOLINT(modernize-use-using)
  typedef std::int64_t Mask __attribute__((vector_size(8 * N)));   // NOLINT(modernize-use-using)
  typedef std::int32_t Words __attribute__((vector_size(8 * N)));  // NOLINT(modernize-use-using)
};

// Each lane's high word copied over its low word: a 32-bit comparison of the
// high words then masks whole lanes.
template <typename Words, int... Index>
[[gnu::always_inline]] inline Words high_words_in_both_halves(
    Words words, std::integer_sequence<int, Index...> /*indices*/) noexcept {
  return __builtin_shufflevector(words, words, (Index | 1)...);
}

// The lanes a fast path takes, |y| below kLimit (a lane that is not a number
// among those left out), as a mask of whole lanes, and y with every other
// lane made 0, on which the path then computes harmlessly.
template <int N>
struct LanesInRange {
  typename Lanes<N>::Mask mask;
  typename Lanes<N>::Real x;
};

template <int N>
[[gnu::always_inline]] inline LanesInRange<N> lanes_in_range(typename Lanes<N>::Real y) noexcept {
  using Bits = typename Lanes<N>::Bits;
  using Mask = typename Lanes<N>::Mask;
  using Real = typename Lanes<N>::Real;
  using Words = typename Lanes<N>::Words;
  // Each lane's high word, below the limit, as a mask of the whole lane.
  const auto magnitude = reinterpret_cast<Words>(reinterpret_cast<Bits>(y) & kMagnitudeMask);
  const Words below = magnitude < fast::kLimitHighWord;
  const auto in_range = reinterpret_cast<Mask>(
      high_words_in_both_halves(below, std::make_integer_sequence<int, 2 * N>()));
  return {in_range,
          reinterpret_cast<Real>(reinterpret_cast<Bits>(y) & reinterpret_cast<Bits>(in_range))};
}

// One field of each lane's table entry, side by side.
template <typename Real, int... Index>
[[gnu::always_inline]] inline Real gather(
    const tables::FastEntry* const (&entries)[sizeof...(Index)], double tables::FastEntry::*field,
    std::integer_sequence<int, Index...> /*indices*/) noexcept {
  return Real{entries[Index]->*field...};
}

// The table entries of N lanes, a field at a time, each lane's loaded on its
// own.  A kernel for an instruction set with gathers may load them its own
// way (the Python package's array loops): the fast path takes the loader
// as a parameter.
template <int N>
class LoadEachLane {
 public:
  // The entry of each lane is that of its low bits of shifted_bits.
  [[gnu::always_inline]] explicit LoadEachLane(typename Lanes<N>::Bits shifted_bits) noexcept {
    for (int lane = 0; lane < N; ++lane) {
      entries_[lane] = &tables::kFast[shifted_bits[lane] & (tables::kFastSteps - 1)];
    }
  }
  [[nodiscard, gnu::always_inline]] typename Lanes<N>::Real field(
      double tables::FastEntry::*member) const noexcept {
    return gather<typename Lanes<N>::Real>(entries_, member, std::make_integer_sequence<int, N>());
  }

 private:
  const tables::FastEntry* entries_[N];
};

// 10^y for every lane of y.  Returns, per lane, all ones where *result holds
// 10^y correctly rounded, and zero where the lane is out of the fast path's
// range (|y| >= 307, or not a number) or its rounding test cannot decide.
// Lanes out of range are computed on 0, so that they raise nothing.  The
// library's routines take two lanes; the array loops of the Python package
// take as many as the processor holds, with the same bits in each lane.
template <int N, template <int> class TableLoad = LoadEachLane>
[[gnu::always_inline]] inline typename Lanes<N>::Mask power_of_ten_fast_lanes(
    typename Lanes<N>::Real y, typename Lanes<N>::Real* result) noexcept {
  using namespace tables;
  using namespace fast;
  using Real = typename Lanes<N>::Real;
  using Bits = typename Lanes<N>::Bits;
  const auto [in_range, x] = lanes_in_range<N>(y);

  // kd = round(x * 128 log2(10)) in the low bits of `shifted`; the
  // shifter's bits are a multiple of 128, so the index is kd mod 128 and
  // the bits over 128 exceed the shifter's by floor(kd / 128).
  const Real shifted = x * kStepsPerUnit + kRoundingShifter;
  const Real steps = shifted - kRoundingShifter;
  const auto shifted_bits = reinterpret_cast<Bits>(shifted);
  const TableLoad<N> table(shifted_bits);
  const Real t_high = table.field(&FastEntry::t_high);
  const Real t_low = table.field(&FastEntry::t_low);
  const Real d_high = table.field(&FastEntry::d_high);
  const Real d_high_high = table.field(&FastEntry::d_high_high);
  const Real d_high_low = table.field(&FastEntry::d_high_low);
  const Real d_low = table.field(&FastEntry::d_low);

  // x - kd log10(2)/128 = reduced - tail, reduced exact.
  const Real reduced = x - steps * kStepHigh;
  const Real tail = steps * kStepLow;
  const Real z = reduced - tail;

  // P(z) * z^2 in Estrin's form, which shortens the chain of dependent
  // operations: (c2 + c3 z) + z^2 ((c4 + c5 z) + z^2 c6).
  const Real z_squared = z * z;
  const Real low_pair = z * kSeries3 + kSeries2;
  const Real high_pair = z * kSeries5 + kSeries4;
  const Real series = (low_pair + z_squared * (high_pair + z_squared * kSeries6)) * z_squared;

  // reduced * d_high: reduced's head has 27 bits and each half of d_high 26,
  // so the head's products are exact; the rest is below 2^-37, so its
  // product's rounding is negligible.
  const Real reduced_high = (reduced + kSplitShifter) - kSplitShifter;
  const Real reduced_rest = reduced - reduced_high;
  const Real product_high = reduced_high * d_high_high;
  const Real product_low = reduced_high * d_high_low + reduced_rest * d_high;

  const Real small_terms = ((t_low + z * d_low) - tail * d_high) + t_high * series;
  const Real hi = t_high + product_high;
  const Real hi_error = product_high - (hi - t_high);
  const Real lo = hi_error + (product_low + small_terms);

  const Real rounded_up = hi + (lo + kBound);
  const Real rounded_down = hi + (lo - kBound);
  const Bits scale_bits =
      ((shifted_bits >> kStepBits) - ((kRoundingShifterBits >> kStepBits) - kExponentBias))
      << kMantissaBits;
  *result = rounded_up * reinterpret_cast<Real>(scale_bits);
  return in_range & (rounded_up == rounded_down);
}

// Both lanes of y, as the viscosity routine raises 10 to one exponent per
// species.
[[gnu::always_inline]] inline PairMask power_of_ten_fast_pair(Pair y, Pair* result) noexcept {
  return power_of_ten_fast_lanes<2>(y, result);
}

// One lane's fast path, for the tests that examine it on its own.
inline bool power_of_ten_fast(double y, double* result) noexcept {
  Pair power = {};
  const PairMask decided = power_of_ten_fast_pair(Pair{y, y}, &power);
  *result = power[0];
  return decided[0] != 0;
}

}  // namespace kt38if::numeric

#endif
