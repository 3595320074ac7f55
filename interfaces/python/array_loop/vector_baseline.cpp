// The kernel every processor of the platform runs: SSE2 on x86-64, NEON on
// ARM64, two lanes in one register, built with the library's flags.
#include "vector_kernel.h"

namespace kt38if::vector {

[[gnu::flatten]] void baseline_kernel(Property property, Block& block) {
  evaluate_block<2>(property, block);
}

[[gnu::flatten]] std::int64_t baseline_kernel_run(Property property, const Run& run) {
  return evaluate_run<2>(property, run);
}

}  // namespace kt38if::vector
