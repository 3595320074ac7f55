// The AVX2 kernel, four lanes in one register; built with -mavx2 (and no
// FMA), and run only where the processor and the system have AVX2.
#include "vector_kernel.h"

namespace kt38if::vector {

[[gnu::flatten]] void avx2_kernel(Property property, Block& block) {
  evaluate_block<4>(property, block);
}

}  // namespace kt38if::vector
