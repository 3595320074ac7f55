// The power of ten outside its fast path: the ranges the fast path leaves
// out, and the inputs on which its rounding test cannot decide.
#include <cstdint>
#include <limits>

#include "numeric/bits.h"
#include "numeric/power_of_ten.h"
#include "numeric/power_of_ten_paths.h"

namespace kt38if::numeric {
namespace {

constexpr std::uint64_t kSmallestAccurateBits = 0x3c70000000000000U;  // 2^-56
constexpr double kOverflowAbove = 308.26;                             // 10^308.26 > largest double
constexpr double kUnderflowBelow = -323.7;                            // 10^-323.7 < 2^-1075

}  // namespace

double power_of_ten_elsewhere(double y) noexcept {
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
