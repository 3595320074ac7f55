// The AVX-512 kernel, eight lanes in one register, the power of ten's table
// entries gathered (VGATHERQPD); built with -mavx512f, and run only where
// the processor and the system have AVX-512F.
#include <immintrin.h>

#include "vector_kernel.h"

namespace kt38if::vector {
namespace {

// A field of every lane's entry in one gather: entry j's field lies
// 6 * j doubles past entry 0's.
template <int N>
class GatherEightLanes {
  static_assert(N == 8);
  static_assert(sizeof(numeric::tables::FastEntry) == 6 * sizeof(double));

 public:
  [[gnu::always_inline]] explicit GatherEightLanes(numeric::Lanes<8>::Bits shifted_bits) noexcept
      : index_(reinterpret_cast<__m512i>((shifted_bits & (numeric::tables::kFastSteps - 1)) * 6)) {}
  [[nodiscard, gnu::always_inline]] numeric::Lanes<8>::Real field(
      double numeric::tables::FastEntry::*member) const noexcept {
    return reinterpret_cast<numeric::Lanes<8>::Real>(
        _mm512_mask_i64gather_pd(_mm512_setzero_pd(), kEveryLane, index_,
                                 &(numeric::tables::kFast[0].*member), sizeof(double)));
  }

 private:
  // (The unmasked form leaves GCC 12 warning of an uninitialised source.)
  static constexpr __mmask8 kEveryLane = 0xff;
  __m512i index_;
};

// The wide fast path's table (numeric/power_of_ten_fast_wide.h), 16
// entries a field: each field is two registers of 8, and one permutation
// of the two (VPERMT2PD, index bit 3 choosing the register) looks up every
// lane's entry, where a gather of the 128-entry table takes most of the
// viscosity's time.
template <int N>
class PermuteEightLanes {
  static_assert(N == 8);
  static_assert(numeric::tables::kWideSteps == 16);

 public:
  static constexpr bool kWideTable = true;
  [[gnu::always_inline]] explicit PermuteEightLanes(numeric::Lanes<8>::Bits shifted_bits) noexcept
      : index_(reinterpret_cast<__m512i>(shifted_bits & (numeric::tables::kWideSteps - 1))) {}
  [[nodiscard, gnu::always_inline]] numeric::Lanes<8>::Real field(const double (
      numeric::tables::WideTable::*member)[numeric::tables::kWideSteps]) const noexcept {
    const double* entries = numeric::tables::kWide.*member;
    return reinterpret_cast<numeric::Lanes<8>::Real>(
        _mm512_permutex2var_pd(_mm512_loadu_pd(entries), index_, _mm512_loadu_pd(entries + 8)));
  }

 private:
  __m512i index_;
};

}  // namespace

[[gnu::flatten]] void avx512_kernel(Property property, Block& block) {
  evaluate_block<8, PermuteEightLanes>(property, block);
}

[[gnu::flatten]] std::int64_t avx512_kernel_run(Property property, const Run& run) {
  // The mean molecular weight, two products a value, is bound by memory:
  // four lanes of pairs split into their species took 0.34 ns a value on
  // the bench machine, eight 0.42.
  if (property == Property::kMeanMolecularWeight) {
    return evaluate_run_of<Property::kMeanMolecularWeight, 4, PermuteEightLanes>(run);
  }
  return evaluate_run<8, PermuteEightLanes>(property, run);
}

}  // namespace kt38if::vector
