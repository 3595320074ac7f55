// A double's bit pattern and back, with no call even in an unoptimised
// build (the DLL links no C runtime to call).
#ifndef KT38IF_NUMERIC_BITS_H
#define KT38IF_NUMERIC_BITS_H

#include <cstdint>

namespace kt38if::numeric {

constexpr std::uint64_t bits_of(double value) noexcept {
  return __builtin_bit_cast(std::uint64_t, value);
}

constexpr double from_bits(std::uint64_t bits) noexcept { return __builtin_bit_cast(double, bits); }

// All but the sign bit, and +infinity's pattern.
inline constexpr std::uint64_t kMagnitudeMask = 0x7fffffffffffffffU;
inline constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000U;

}  // namespace kt38if::numeric

#endif
