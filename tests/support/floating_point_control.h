// The calling thread's floating-point control register, changed for as long
// as a ScopedControl lives: MXCSR on x86-64, FPCR on ARM64.  For the tests
// that call the library with flush-to-zero set or traps unmasked.
#ifndef KT38IF_TESTS_SUPPORT_FLOATING_POINT_CONTROL_H
#define KT38IF_TESTS_SUPPORT_FLOATING_POINT_CONTROL_H

#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kt38if::test {

#if defined(__x86_64__)
inline constexpr std::uint64_t kFlushToZero = 0x8040U;  // MXCSR FTZ (bit 15) and DAZ (bit 6)
inline constexpr std::uint64_t kTrapMasks = 0x0680U;    // MXCSR IM, ZM, OM
inline constexpr std::uint64_t kInvalidMask = 0x0080U;  // MXCSR IM
#elif defined(__aarch64__)
inline constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24;  // FPCR FZ
inline constexpr std::uint64_t kTrapMasks = 0;  // trapping is optional on ARM
inline constexpr std::uint64_t kInvalidMask = 0;
#else
inline constexpr std::uint64_t kFlushToZero = 0;
inline constexpr std::uint64_t kTrapMasks = 0;
inline constexpr std::uint64_t kInvalidMask = 0;
#endif

// Sets the bits `set` and clears the bits `cleared`; restores the register
// when it goes.
class ScopedControl {
 public:
  ScopedControl(std::uint64_t set, std::uint64_t cleared) {
#if defined(__x86_64__)
    saved_ = _mm_getcsr();
    _mm_setcsr(static_cast<unsigned>((saved_ | set) & ~cleared));
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(saved_));
    const std::uint64_t changed = (saved_ | set) & ~cleared;
    __asm__ volatile("msr fpcr, %0" : : "r"(changed));
#else
    static_cast<void>(set);
    static_cast<void>(cleared);
#endif
  }
  ScopedControl(const ScopedControl&) = delete;
  ScopedControl& operator=(const ScopedControl&) = delete;
  ~ScopedControl() {
#if defined(__x86_64__)
    _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(saved_));
#endif
  }

 private:
  std::uint64_t saved_ = 0;
};

}  // namespace kt38if::test

#endif
