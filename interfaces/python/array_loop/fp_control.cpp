// The floating-point control of the calling thread, which a pool thread takes
// from the caller for the chunks of its call: flush-to-zero, denormals-are-
// zero and the rounding direction change the bits, and each thread has its
// own.
#include <cstdint>

#include "array_loop.h"

namespace {

#if defined(__x86_64__)
// MXCSR's bits 0 to 5 are the exception flags, the thread's own record of
// what happened; bits 6 to 15 control (DAZ, the masks, the rounding, FTZ);
// the rest are reserved, and setting one faults.
constexpr std::uint32_t kFlags = 0x3f;
constexpr std::uint32_t kControl = 0xffc0;

std::uint32_t read_mxcsr() {
  std::uint32_t mxcsr = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
  return mxcsr;
}
#endif

}  // namespace

extern "C" {

int64_t kt38if_array_fp_control() {
#if defined(__x86_64__)
  return read_mxcsr() & kControl;
#elif defined(__aarch64__)
  std::uint64_t fpcr = 0;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
  return static_cast<int64_t>(fpcr);
#else
  return 0;
#endif
}

int64_t kt38if_array_set_fp_control(int64_t control) {
  const int64_t replaced = kt38if_array_fp_control();
#if defined(__x86_64__)
  std::uint32_t mxcsr = (read_mxcsr() & kFlags) | (static_cast<std::uint32_t>(control) & kControl);
  __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
#elif defined(__aarch64__)
  const auto fpcr = static_cast<std::uint64_t>(control);
  __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#else
  static_cast<void>(control);
#endif
  return replaced;
}

}  // extern "C"
