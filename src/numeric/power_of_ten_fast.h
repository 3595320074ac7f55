// The fast path of the power of ten, inline and two values at a time: the
// viscosity routine raises 10 to one exponent per species, and the two
// evaluations share every instruction.  Always inlined: a call would pass
// the pair through memory.  Each lane is IEEE double arithmetic
// (SSE2 on x86-64, NEON on ARM64), in the order written, so a lane gives the
// bits a scalar evaluation would.  See power_of_ten.h for the method.
#ifndef KT38IF_NUMERIC_POWER_OF_TEN_FAST_H
#define KT38IF_NUMERIC_POWER_OF_TEN_FAST_H

#include <cstdint>

#include "numeric/bits.h"
#include "numeric/power_of_ten_tables.h"

namespace kt38if::numeric {

using Pair = double __attribute__((vector_size(16)));
using PairBits = std::uint64_t __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));
using PairWords = std::int32_t __attribute__((vector_size(16)));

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

// 10^y for both lanes of y.  Returns, per lane, all ones where *result holds
// 10^y correctly rounded, and zero where the lane is out of the fast path's
// range (|y| >= 307, or not a number) or its rounding test cannot decide.
// Lanes out of range are computed on 0, so that they raise nothing.
[[gnu::always_inline]] inline PairMask power_of_ten_fast_pair(Pair y, Pair* result) noexcept {
  using namespace tables;
  using namespace fast;
  // Each lane's high word, below the limit, as a mask of the whole lane.
  const auto magnitude =
      reinterpret_cast<PairWords>(reinterpret_cast<PairBits>(y) & kMagnitudeMask);
  const PairWords below = magnitude < kLimitHighWord;
  const auto in_range =
      reinterpret_cast<PairMask>(__builtin_shufflevector(below, below, 1, 1, 3, 3));
  const auto x =
      reinterpret_cast<Pair>(reinterpret_cast<PairBits>(y) & reinterpret_cast<PairBits>(in_range));

  // kd = round(x * 128 log2(10)) in the low bits of `shifted`; the
  // shifter's bits are a multiple of 128, so the index is kd mod 128 and
  // the bits over 128 exceed the shifter's by floor(kd / 128).
  const Pair shifted = x * kStepsPerUnit + kRoundingShifter;
  const Pair steps = shifted - kRoundingShifter;
  const auto shifted_bits = reinterpret_cast<PairBits>(shifted);
  const FastEntry& first = kFast[shifted_bits[0] & (kFastSteps - 1)];
  const FastEntry& second = kFast[shifted_bits[1] & (kFastSteps - 1)];
  const Pair t_high = {first.t_high, second.t_high};
  const Pair t_low = {first.t_low, second.t_low};
  const Pair d_high = {first.d_high, second.d_high};
  const Pair d_high_high = {first.d_high_high, second.d_high_high};
  const Pair d_high_low = {first.d_high_low, second.d_high_low};
  const Pair d_low = {first.d_low, second.d_low};

  // x - kd log10(2)/128 = reduced - tail, reduced exact.
  const Pair reduced = x - steps * kStepHigh;
  const Pair tail = steps * kStepLow;
  const Pair z = reduced - tail;

  // P(z) * z^2 in Estrin's form, which shortens the chain of dependent
  // operations: (c2 + c3 z) + z^2 ((c4 + c5 z) + z^2 c6).
  const Pair z_squared = z * z;
  const Pair low_pair = z * kSeries3 + kSeries2;
  const Pair high_pair = z * kSeries5 + kSeries4;
  const Pair series = (low_pair + z_squared * (high_pair + z_squared * kSeries6)) * z_squared;

  // reduced * d_high: reduced's head has 27 bits and each half of d_high 26,
  // so the head's products are exact; the rest is below 2^-37, so its
  // product's rounding is negligible.
  const Pair reduced_high = (reduced + kSplitShifter) - kSplitShifter;
  const Pair reduced_rest = reduced - reduced_high;
  const Pair product_high = reduced_high * d_high_high;
  const Pair product_low = reduced_high * d_high_low + reduced_rest * d_high;

  const Pair small_terms = ((t_low + z * d_low) - tail * d_high) + t_high * series;
  const Pair hi = t_high + product_high;
  const Pair hi_error = product_high - (hi - t_high);
  const Pair lo = hi_error + (product_low + small_terms);

  const Pair rounded_up = hi + (lo + kBound);
  const Pair rounded_down = hi + (lo - kBound);
  const PairBits scale_bits =
      ((shifted_bits >> kStepBits) - ((kRoundingShifterBits >> kStepBits) - kExponentBias))
      << kMantissaBits;
  *result = rounded_up * reinterpret_cast<Pair>(scale_bits);
  return in_range & (rounded_up == rounded_down);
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
