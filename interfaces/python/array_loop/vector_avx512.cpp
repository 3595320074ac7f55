// The AVX-512 kernel, eight lanes in one register; built with -mavx512f, and
// run only where the processor and the system have AVX-512F.
#include "vector_kernel.h"

namespace kt38if::vector {

[[gnu::flatten]] void avx512_kernel(Property property, Block& block) {
  evaluate_block<8>(property, block);
}

}  // namespace kt38if::vector
