// 10^y, correctly rounded, for every double y.
//
// Method.  Tang's table method in base 10 with two paths, after Ziv.
//
//   Fast path, 2^-56 <= |y| < 307, in double arithmetic only (+ - * in the
//   order written, no fused multiply-add):
//     kd = round(y * 128 * log2(10)), j = kd mod 128, k = (kd - j) / 128;
//     z + z_low = y - kd * log10(2)/128, |z| <= 0.00118, with a Cody-Waite
//     constant in two parts (the first has 35 bits, so kd times it is exact
//     for |kd| < 2^18) and the rounding error of the last subtraction kept;
//     10^y = 2^k * T_j * 10^(z + z_low), T_j = 2^(j/128) from a table as a
//     double-double, D_j = T_j * ln 10 likewise;
//     T_j * 10^(z + z_low) = T_j + z * D_j + z_low * D_j + T_j * z^2 * P(z),
//     P(z) = c2 + c3 z + c4 z^2 + c5 z^3 + c6 z^4, c_n = (ln 10)^n / n!,
//     with z * D_j formed exactly by Dekker's product (Veltkamp's split, the
//     table holding D_j's high part split already) and the sum
//     T_j + z * D_j by Fast2Sum.  The result is hi + lo with hi in
//     [0.99, 2.01).
//   Error of hi + lo against 10^y / 2^k, in units of 2^-70 of hi: the
//   first dropped term of the series, c7 z^7, 0.25; the dropped products
//   z_low * z * T_j * (ln 10)^2 and T_low * z^2 * P, 1.1; the roundings in
//   forming P, z^2 * P and T_j * z^2 * P, 1.5; the three sums that gather
//   the small terms and the two that form lo, 2.5; the tables, the
//   Cody-Waite tail and the double-double constants, under 0.1.  In all
//   under 6.5 units, 2^-67.3 of hi; against MPFR over three million y the
//   largest seen was 2^-68.4.  The rounding test allows 2^-65 absolute
//   (kFastBound), at least 2^-66 of hi.
//   Rounding test (Ziv): with e the bound, if RN(hi + (lo + e)) equals
//   RN(hi + (lo - e)) then, rounding being monotonic, every value within e
//   of hi + lo rounds alike, the true 10^y among them, and that double
//   times 2^k (exact: the result is normal) is the answer.  Otherwise the
//   accurate path decides.  Random y fail the test about once in 4,000
//   calls.
//
//   Accurate path, 2^-56 <= |y| <= 324, in exact integer arithmetic:
//     integer y from 1 to 23 come from a table of 10^y (exact to 10^22;
//     10^23 is the one halfway case and its rounding to even);
//     y * log2(10) = k + f, from y's 53-bit integer mantissa times log2(10)
//     to 256 bits, f to within 2^-192;
//     2^f / 2 = 2^(i/64) / 2 * e^u, u = (f - i/64) ln 2 < 0.0109, e^u from
//     its series to u^20/20! (the rest < 2^-200) in Horner's form, every
//     value an unsigned 192-bit fraction, every product truncated.
//   Error: one unit of 2^-192 for each truncation, at most 25 of them, so
//   the fraction is within 2^-186 of 2^f / 2 (kErrorUnits allows 2^-186).
//   It is rounded to 53 bits (fewer for a subnormal result, once, to the
//   subnormal grid) from its integer bits.  A value within 2^-186 of a
//   halfway point between two doubles is 2^-132 units in the last place
//   from it.  Outside the exact and halfway cases handled by the table, no
//   double y comes that close: 10^y is irrational for every non-integer y,
//   and the exhaustive searches for the hardest cases of the exponentials in
//   binary64 (Lefevre and Muller) find none closer than a few times 2^-64
//   units in the last place.  So the accurate path decides every rounding,
//   and it never loops.
//
//   Outside those ranges: |y| < 2^-56 gives 1 (|10^y - 1| < 2^-54.8, below
//   half a unit on either side of 1); y > 308.26 gives +inf and y < -323.7
//   gives +0, as constants, raising nothing; NaN gives y + y.
//
// No state, no errno, no change to the floating-point environment.  A normal
// result never meets a subnormal intermediate, so flush-to-zero and
// denormals-are-zero leave it alone.
#include "numeric/power_of_ten.h"

#include <cstdint>
#include <limits>

#include "numeric/bits.h"
#include "numeric/power_of_ten_paths.h"
#include "numeric/power_of_ten_tables.h"

namespace kt38if::numeric {
namespace {

constexpr std::uint64_t kMagnitudeMask = 0x7fffffffffffffffu;
constexpr std::uint64_t kSmallestFastBits = 0x3c70000000000000u;  // 2^-56
constexpr std::uint64_t kLargestFastBits = 0x4073300000000000u;   // 307, excluded
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000u;
constexpr double kOverflowAbove = 308.26;   // 10^308.26 > largest double
constexpr double kUnderflowBelow = -323.7;  // 10^-323.7 < 2^-1075
// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer,
// which then stands in the low bits of the sum.
constexpr double kRoundingShifter = 0x1.8p52;
constexpr double kSplitter = 134217729.0;  // 2^27 + 1, Veltkamp
constexpr double kFastBound = 0x1p-65;

}  // namespace

bool power_of_ten_fast(double y, double* result) noexcept {
  using namespace tables;
  const double shifted = y * kStepsPerUnit + kRoundingShifter;
  const double steps = shifted - kRoundingShifter;
  const auto step_count = static_cast<std::int64_t>(bits_of(shifted) - bits_of(kRoundingShifter));
  const FastEntry& entry = kFast[step_count & (kFastSteps - 1)];
  // Floor division by 128 of a two's-complement count.
  const std::int64_t binary_exponent = (step_count - (step_count & (kFastSteps - 1))) / kFastSteps;

  const double reduced = y - steps * kStepHigh;
  const double tail = steps * kStepLow;
  const double z = reduced - tail;
  const double z_low = (reduced - z) - tail;

  const double z_squared = z * z;
  double series = kSeries6;
  series = series * z + kSeries5;
  series = series * z + kSeries4;
  series = series * z + kSeries3;
  series = series * z + kSeries2;
  series = series * z_squared;

  // z * d_high exactly, as product + product_error.
  const double z_split = z * kSplitter;
  const double z_high = z_split - (z_split - z);
  const double z_rest = z - z_high;
  const double d_high = entry.d_high_high + entry.d_high_low;
  const double product = z * d_high;
  const double product_error =
      (((z_high * entry.d_high_high - product) + z_high * entry.d_high_low) +
       z_rest * entry.d_high_high) +
      z_rest * entry.d_high_low;

  const double small_terms =
      ((entry.t_low + z * entry.d_low) + z_low * d_high) + entry.t_high * series;
  const double hi = entry.t_high + product;
  const double hi_error = product - (hi - entry.t_high);
  const double lo = hi_error + (product_error + small_terms);

  const double rounded_up = hi + (lo + kFastBound);
  const double rounded_down = hi + (lo - kFastBound);
  if (rounded_up != rounded_down) {
    return false;
  }
  const auto scale_bits = static_cast<std::uint64_t>(binary_exponent + 1023) << 52;
  *result = rounded_up * from_bits(scale_bits);
  return true;
}

double power_of_ten(double y) noexcept {
  const std::uint64_t magnitude = bits_of(y) & kMagnitudeMask;
  if (magnitude - kSmallestFastBits < kLargestFastBits - kSmallestFastBits) {
    double result = 0;
    if (power_of_ten_fast(y, &result)) {
      return result;
    }
    return power_of_ten_accurate(y);
  }
  if (magnitude < kSmallestFastBits) {
    return 1.0;
  }
  if (magnitude > kInfinityBits) {
    return y + y;  // NaN
  }
  if (y > kOverflowAbove) {
    return std::numeric_limits<double>::infinity();
  }
  if (y < kUnderflowBelow) {
    return 0.0;
  }
  return power_of_ten_accurate(y);
}

}  // namespace kt38if::numeric
