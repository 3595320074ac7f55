// The AVX2 kernel, four lanes in one register, the power of ten's table
// entries loaded as rows and transposed; built with -mavx2 (and no FMA),
// and run only where the processor and the system have AVX2.
#include <immintrin.h>

#include <cstddef>

#include "vector_kernel.h"

namespace kt38if::vector {
namespace {

// Every lane's table entry loaded whole, a row of six doubles, and the
// four rows transposed into the six fields: on the processors at hand a
// gather of four doubles costs several times the loads and shuffles that
// replace it.
template <int N>
class TransposeFourRows {
  static_assert(N == 4);
  static_assert(sizeof(numeric::tables::FastEntry) == 6 * sizeof(double));
  // field() names each field by its place in the row.
  static_assert(offsetof(numeric::tables::FastEntry, t_low) == 1 * sizeof(double) &&
                offsetof(numeric::tables::FastEntry, d_high) == 2 * sizeof(double) &&
                offsetof(numeric::tables::FastEntry, d_high_high) == 3 * sizeof(double) &&
                offsetof(numeric::tables::FastEntry, d_high_low) == 4 * sizeof(double) &&
                offsetof(numeric::tables::FastEntry, d_low) == 5 * sizeof(double));

 public:
  [[gnu::always_inline]] explicit TransposeFourRows(numeric::Lanes<4>::Bits shifted_bits) noexcept {
    const double* rows[4];
    for (int lane = 0; lane < 4; ++lane) {
      rows[lane] =
          &numeric::tables::kFast[shifted_bits[lane] & (numeric::tables::kFastSteps - 1)].t_high;
    }
    // Fields 0 to 3 of each row, a 4 x 4 transpose.
    const __m256d a0 = _mm256_loadu_pd(rows[0]);
    const __m256d a1 = _mm256_loadu_pd(rows[1]);
    const __m256d a2 = _mm256_loadu_pd(rows[2]);
    const __m256d a3 = _mm256_loadu_pd(rows[3]);
    const __m256d even01 = _mm256_unpacklo_pd(a0, a1);
    const __m256d odd01 = _mm256_unpackhi_pd(a0, a1);
    const __m256d even23 = _mm256_unpacklo_pd(a2, a3);
    const __m256d odd23 = _mm256_unpackhi_pd(a2, a3);
    fields_[0] = _mm256_permute2f128_pd(even01, even23, 0x20);
    fields_[1] = _mm256_permute2f128_pd(odd01, odd23, 0x20);
    fields_[2] = _mm256_permute2f128_pd(even01, even23, 0x31);
    fields_[3] = _mm256_permute2f128_pd(odd01, odd23, 0x31);
    // Fields 4 and 5, a 4 x 2 transpose.
    const __m128d b0 = _mm_loadu_pd(rows[0] + 4);
    const __m128d b1 = _mm_loadu_pd(rows[1] + 4);
    const __m128d b2 = _mm_loadu_pd(rows[2] + 4);
    const __m128d b3 = _mm_loadu_pd(rows[3] + 4);
    fields_[4] = _mm256_set_m128d(_mm_unpacklo_pd(b2, b3), _mm_unpacklo_pd(b0, b1));
    fields_[5] = _mm256_set_m128d(_mm_unpackhi_pd(b2, b3), _mm_unpackhi_pd(b0, b1));
  }
  [[nodiscard, gnu::always_inline]] numeric::Lanes<4>::Real field(
      double numeric::tables::FastEntry::*member) const noexcept {
    using numeric::tables::FastEntry;
    // A constant after inlining: the member's place in the row.
    const int index = member == &FastEntry::t_high        ? 0
                      : member == &FastEntry::t_low       ? 1
                      : member == &FastEntry::d_high      ? 2
                      : member == &FastEntry::d_high_high ? 3
                      : member == &FastEntry::d_high_low  ? 4
                                                          : 5;
    return reinterpret_cast<numeric::Lanes<4>::Real>(fields_[index]);
  }

 private:
  __m256d fields_[6];
};

}  // namespace

[[gnu::flatten]] void avx2_kernel(Property property, Block& block) {
  evaluate_block<4, TransposeFourRows>(property, block);
}

[[gnu::flatten]] std::int64_t avx2_kernel_run(Property property, const Run& run) {
  return evaluate_run<4, TransposeFourRows>(property, run);
}

}  // namespace kt38if::vector
