// The power of ten outside its fast path: the ranges the fast path leaves
// out, and the accurate path, in exact integer arithmetic on 192-bit
// fractions, for the inputs on which its rounding test cannot decide; see
// power_of_ten.h for the method and its bound.  The accurate path's tables
// are asked for before any include, since power_of_ten.h brings the tables
// without them.
#define KT38IF_NUMERIC_ACCURATE_TABLES
#include <cstdint>
#include <limits>

#include "numeric/bits.h"
#include "numeric/fixed_point.h"
#include "numeric/power_of_ten.h"
#include "numeric/power_of_ten_tables.h"

namespace kt38if::numeric {
namespace {

using fixed::DoubleLimb;
using fixed::Fraction;
using fixed::Limb;

constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1023;
constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << kMantissaBits) - 1;
// The computed fraction is within this many units of 2^-192 of 2^f / 2.
constexpr Limb kErrorUnits = 64;

// 10^0 .. 10^22 are doubles; 10^23 lies halfway between two and the literal
// is its rounding to even.  Integers y are the only halfway cases there are.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23};
constexpr int kLargestExactPower = 23;

// y * log2(10) = k + f with 0 <= f < 1, f to within one unit of 2^-192.
struct BinaryExponent {
  std::int64_t integer_part;
  Fraction fraction;
};

BinaryExponent times_log2_of_10(bool negative, std::uint64_t mantissa, int exponent) noexcept {
  // mantissa * log2(10) * 2^254, exact, in five limbs.
  Limb product[5] = {};
  Limb carry = 0;
  for (int i = 0; i < 4; ++i) {
    const DoubleLimb partial = DoubleLimb{mantissa} * tables::kLog2Of10[i] + carry;
    product[i] = static_cast<Limb>(partial);
    carry = static_cast<Limb>(partial >> fixed::kLimbBits);
  }
  product[4] = carry;
  // y * log2(10) * 2^192 = product / 2^shift, where 106 <= shift <= 170.
  const int shift = 62 - exponent;
  Limb scaled[4] = {};
  for (int i = 0; i < 4; ++i) {
    const int bit = shift + i * fixed::kLimbBits;
    const int limb = bit / fixed::kLimbBits;
    const int offset = bit % fixed::kLimbBits;
    Limb value = limb < 5 ? product[limb] >> offset : 0;
    if (offset != 0 && limb + 1 < 5) {
      value |= product[limb + 1] << (fixed::kLimbBits - offset);
    }
    scaled[i] = value;
  }
  BinaryExponent result{static_cast<std::int64_t>(scaled[3]), {{scaled[0], scaled[1], scaled[2]}}};
  if (negative) {
    // -(k + f) = (-k - 1) + (1 - f) when f > 0.
    const bool has_fraction = (scaled[0] | scaled[1] | scaled[2]) != 0;
    result.integer_part = -result.integer_part;
    if (has_fraction) {
      result.integer_part -= 1;
      bool borrowed = false;
      result.fraction = fixed::subtract(Fraction{}, result.fraction, &borrowed);
    }
  }
  return result;
}

// 2^f / 2, in [1/2, 1), to within kErrorUnits.
Fraction half_power_of_two(const Fraction& f) noexcept {
  constexpr int kIndexBits = 6;  // 64 table steps
  constexpr int kRemainderBits = 192 - kIndexBits;
  const int index = static_cast<int>(fixed::bits_from(f, kRemainderBits));
  const Fraction remainder = fixed::low_bits(f, kRemainderBits);
  // u = (f - index/64) * ln 2 < 2^-6 * ln 2; e^u - 1 = u + u^2 (1/2! + u (1/3! + ...)).
  const Fraction u = fixed::multiply(remainder, fixed::from_limbs(tables::kLn2));
  Fraction series = fixed::from_limbs(tables::kInverseFactorials[tables::kLastSeriesTerm]);
  for (int n = tables::kLastSeriesTerm - 1; n >= 2; --n) {
    series =
        fixed::add(fixed::from_limbs(tables::kInverseFactorials[n]), fixed::multiply(u, series));
  }
  const Fraction exp_u_minus_1 = fixed::add(u, fixed::multiply(u, fixed::multiply(u, series)));
  const Fraction root = fixed::from_limbs(tables::kHalfRootsOfTwo[index]);
  return fixed::add(root, fixed::multiply(root, exp_u_minus_1));
}

// (2 * half_power) * 2^k rounded to a double: nearest, ties to even,
// gradual underflow, +inf past the largest double.
double round_to_double(const Fraction& half_power, std::int64_t k) noexcept {
  const std::int64_t biased = k + kExponentBias;
  // Bits of the fraction below the last one kept: 139 for a normal result
  // (53 bits kept), more for a subnormal one.
  const std::int64_t dropped = biased >= 1 ? 139 : 140 - biased;
  if (dropped > 192) {
    return 0.0;  // below 2^-1075: rounds to +0
  }
  const int drop = static_cast<int>(dropped);
  std::uint64_t kept = fixed::bits_from(half_power, drop);
  const Fraction rest = fixed::low_bits(half_power, drop);
  const Fraction half = fixed::power_of_two(drop - 1);
  bool below_half = false;
  Fraction distance = fixed::subtract(rest, half, &below_half);
  if (below_half) {
    bool unused = false;
    distance = fixed::subtract(half, rest, &unused);
  }
  const bool near_half =
      distance.limb[2] == 0 && distance.limb[1] == 0 && distance.limb[0] <= kErrorUnits;
  // Near half only for a true halfway case, which power_of_ten_accurate has
  // answered already: round to even then.
  const bool round_up = near_half ? (kept & 1) != 0 : !below_half;
  kept += round_up ? 1 : 0;
  if (biased < 1) {
    return from_bits(kept);  // subnormal, or the smallest normal after a carry
  }
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(biased) << kMantissaBits) + (kept - (kMantissaMask + 1));
  return from_bits(bits >= kInfinityBits ? kInfinityBits : bits);
}

}  // namespace

double power_of_ten_accurate(double y) noexcept {
  const std::uint64_t bits = bits_of(y);
  const bool negative = (bits >> 63) != 0;
  const int biased_exponent = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
  const std::uint64_t mantissa = (bits & kMantissaMask) | (kMantissaMask + 1);
  const int unbiased = biased_exponent - kExponentBias;
  if (!negative && unbiased >= 0 && unbiased <= 4) {
    const int fraction_bits = kMantissaBits - unbiased;
    const std::uint64_t integer = mantissa >> fraction_bits;
    if ((mantissa & ((std::uint64_t{1} << fraction_bits) - 1)) == 0 &&
        integer <= kLargestExactPower) {
      return kExactPowers[integer];
    }
  }
  const BinaryExponent x = times_log2_of_10(negative, mantissa, unbiased - kMantissaBits);
  return round_to_double(half_power_of_two(x.fraction), x.integer_part);
}

namespace {

constexpr std::uint64_t kSmallestAccurateBits = 0x3c70000000000000U;  // 2^-56
constexpr double kOverflowAbove = 308.26;                             // 10^308.26 > largest double
constexpr double kUnderflowBelow = -323.7;                            // 10^-323.7 < 2^-1075

}  // namespace

double power_of_ten_slow_path(double y) noexcept {
  const std::uint64_t magnitude = bits_of(y) & kMagnitudeMask;
  if (magnitude < kSmallestAccurateBits) {
    return 1.0;  // |10^y - 1| < 2^-54.8: less than half a unit either side of 1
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
