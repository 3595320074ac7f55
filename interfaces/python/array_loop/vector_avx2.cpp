// The AVX2 kernel, four lanes in one register, the power of ten's table
// entries gathered (VGATHERQPD); built with -mavx2 (and no FMA), and run
// only where the processor and the system have AVX2.
#include <immintrin.h>

#include "vector_kernel.h"

namespace kt38if::vector {
namespace {

// A field of every lane's entry in one gather: entry j's field lies
// 6 * j doubles past entry 0's.
template <int N>
class GatherFourLanes {
  static_assert(N == 4);
  static_assert(sizeof(numeric::tables::FastEntry) == 6 * sizeof(double));

 public:
  [[gnu::always_inline]] explicit GatherFourLanes(numeric::Lanes<4>::Bits shifted_bits) noexcept
      : index_(reinterpret_cast<__m256i>((shifted_bits & (numeric::tables::kFastSteps - 1)) * 6)) {}
  [[nodiscard, gnu::always_inline]] numeric::Lanes<4>::Real field(
      double numeric::tables::FastEntry::*member) const noexcept {
    return reinterpret_cast<numeric::Lanes<4>::Real>(
        _mm256_i64gather_pd(&(numeric::tables::kFast[0].*member), index_, sizeof(double)));
  }

 private:
  __m256i index_;
};

}  // namespace

[[gnu::flatten]] void avx2_kernel(Property property, Block& block) {
  evaluate_block<4, GatherFourLanes>(property, block);
}

[[gnu::flatten]] void avx2_kernel_run(Property property, const Run& run) {
  evaluate_run<4, GatherFourLanes>(property, run);
}

}  // namespace kt38if::vector
