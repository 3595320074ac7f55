// The vector paths and the processor's choice among them.  On x86-64 the
// AVX paths need the instruction sets (CPUID) and a system that saves their
// registers on a thread switch (XGETBV); on ARM64 NEON is always there.
#include "vector_paths.h"

#include "vector_path_choice.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

namespace kt38if::vector {
namespace {

struct Path {
  const char* name;
  Kernel kernel;
  RunKernel run_kernel;
  bool (*runs)();
};

bool always() { return true; }

#if defined(__x86_64__) || defined(_M_X64)
static_assert(kOsxsaveBit == bit_OSXSAVE && kAvx2Bit == bit_AVX2 && kAvx512fBit == bit_AVX512F);

// One CPUID leaf's four registers.
struct Leaf {
  unsigned int eax;
  unsigned int ebx;
  unsigned int ecx;
  unsigned int edx;
};

// CPUID's leaves 1 and 7 and XCR0 (an instruction of its own, run only
// where CPUID says the system enabled it).
ProcessorState processor_state() {
  ProcessorState state{};
  Leaf features{};
  if (__get_cpuid(1, &features.eax, &features.ebx, &features.ecx, &features.edx) != 0) {
    state.leaf1_ecx = features.ecx;
  }
  if ((state.leaf1_ecx & kOsxsaveBit) != 0) {
    unsigned int low = 0;
    unsigned int high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    state.xcr0 = (static_cast<unsigned long long>(high) << 32U) | low;
  }
  if (__get_cpuid_count(7, 0, &features.eax, &features.ebx, &features.ecx, &features.edx) != 0) {
    state.leaf7_ebx = features.ebx;
  }
  return state;
}

bool has_avx2() { return runs_avx2(processor_state()); }

bool has_avx512() { return runs_avx512(processor_state()); }

constexpr Path kPaths[] = {
    {"baseline", baseline_kernel, baseline_kernel_run, always},
    {"avx2", avx2_kernel, avx2_kernel_run, has_avx2},
    {"avx512", avx512_kernel, avx512_kernel_run, has_avx512},
};
#else
constexpr Path kPaths[] = {
    {"neon", baseline_kernel, baseline_kernel_run, always},
};
#endif

constexpr int kPathCount = sizeof kPaths / sizeof kPaths[0];
static_assert(kPathCount < 31);

#if defined(__x86_64__) || defined(_M_X64)
// Which paths run here, one bit each, above a bit that says it was
// worked out.  CPUID costs microseconds in a virtual machine, where it
// traps to the hypervisor, so it runs once; threads that race to it
// store the same bits.  (A function-local static would need the C++
// runtime's guard, which the library does not link.)
constexpr int kKnown = 1 << 30;
int runnable_paths = 0;

int paths_that_run() {
  int paths = __atomic_load_n(&runnable_paths, __ATOMIC_RELAXED);
  if (paths == 0) {
    paths = kKnown;
    for (int path = 0; path < kPathCount; ++path) {
      paths |= kPaths[path].runs() ? 1 << path : 0;
    }
    __atomic_store_n(&runnable_paths, paths, __ATOMIC_RELAXED);
  }
  return paths;
}
#else
// Every path runs (NEON is part of ARM64), and the library keeps no
// writable data.
constexpr int paths_that_run() { return (1 << kPathCount) - 1; }
#endif

bool runs(int path) {
  return path >= 0 && path < kPathCount && (paths_that_run() & (1 << path)) != 0;
}

}  // namespace

int path_count() { return kPathCount; }

Kernel runnable_kernel(int path) { return runs(path) ? kPaths[path].kernel : nullptr; }

RunKernel runnable_run_kernel(int path) { return runs(path) ? kPaths[path].run_kernel : nullptr; }

const char* path_name(int path) {
  return path >= 0 && path < kPathCount ? kPaths[path].name : nullptr;
}

int best_path() {
  int best = 0;
  for (int path = 1; path < kPathCount; ++path) {
    if ((paths_that_run() & (1 << path)) != 0) {
      best = path;
    }
  }
  return best;
}

}  // namespace kt38if::vector
