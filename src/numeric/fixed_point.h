// Unsigned fixed-point fractions of 192 bits for the accurate path of the
// power of ten: exact integer arithmetic, the same on every processor.  A
// value is limb[2]:limb[1]:limb[0] / 2^192, least significant limb first.
// Products keep the top 192 bits of the 384-bit product, so each one is low
// by less than one unit of 2^-192.
#ifndef KT38IF_NUMERIC_FIXED_POINT_H
#define KT38IF_NUMERIC_FIXED_POINT_H

#include <cstdint>

namespace kt38if::numeric::fixed {

using Limb = std::uint64_t;
// GCC and clang on x86-64 and ARM64 multiply 64 by 64 bits into 128 inline.
__extension__ typedef unsigned __int128 DoubleLimb;  // NOLINT(modernize-use-using)
constexpr int kLimbBits = 64;
constexpr int kLimbs = 3;

struct Fraction {
  Limb limb[kLimbs];
};

constexpr Fraction from_limbs(const Limb (&limbs)[kLimbs]) noexcept {
  return Fraction{{limbs[0], limbs[1], limbs[2]}};
}

// a + b; the callers keep the sum below 1.
constexpr Fraction add(const Fraction& a, const Fraction& b) noexcept {
  Fraction sum{};
  DoubleLimb carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const DoubleLimb partial = DoubleLimb{a.limb[i]} + b.limb[i] + carry;
    sum.limb[i] = static_cast<Limb>(partial);
    carry = partial >> kLimbBits;
  }
  return sum;
}

// floor(a * b * 2^192) / 2^192.
constexpr Fraction multiply(const Fraction& a, const Fraction& b) noexcept {
  Limb product[2 * kLimbs] = {};
  for (int i = 0; i < kLimbs; ++i) {
    Limb carry = 0;
    for (int j = 0; j < kLimbs; ++j) {
      const DoubleLimb partial = DoubleLimb{a.limb[i]} * b.limb[j] + product[i + j] + carry;
      product[i + j] = static_cast<Limb>(partial);
      carry = static_cast<Limb>(partial >> kLimbBits);
    }
    product[i + kLimbs] = carry;
  }
  return Fraction{{product[3], product[4], product[5]}};
}

// The bits of a from bit position `first` up, at most 64 of them.
constexpr Limb bits_from(const Fraction& a, int first) noexcept {
  const int limb = first / kLimbBits;
  const int shift = first % kLimbBits;
  if (limb >= kLimbs) {
    return 0;
  }
  Limb bits = a.limb[limb] >> shift;
  if (shift != 0 && limb + 1 < kLimbs) {
    bits |= a.limb[limb + 1] << (kLimbBits - shift);
  }
  return bits;
}

// a - b, wrapping below zero; *borrowed tells whether it did.
constexpr Fraction subtract(const Fraction& a, const Fraction& b, bool* borrowed) noexcept {
  Fraction difference{};
  Limb borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const Limb partial = a.limb[i] - b.limb[i];
    const Limb next_borrow = (a.limb[i] < b.limb[i]) || (partial < borrow) ? 1 : 0;
    difference.limb[i] = partial - borrow;
    borrow = next_borrow;
  }
  *borrowed = borrow != 0;
  return difference;
}

// a with every bit from position `count` up cleared (0 <= count <= 192).
constexpr Fraction low_bits(const Fraction& a, int count) noexcept {
  Fraction low = a;
  for (int i = 0; i < kLimbs; ++i) {
    const int bits_below = count - i * kLimbBits;
    if (bits_below <= 0) {
      low.limb[i] = 0;
    } else if (bits_below < kLimbBits) {
      low.limb[i] &= (Limb{1} << bits_below) - 1;
    }
  }
  return low;
}

// 2^bit / 2^192 (0 <= bit < 192).
constexpr Fraction power_of_two(int bit) noexcept {
  Fraction power{};
  power.limb[bit / kLimbBits] = Limb{1} << (bit % kLimbBits);
  return power;
}

}  // namespace kt38if::numeric::fixed

#endif
