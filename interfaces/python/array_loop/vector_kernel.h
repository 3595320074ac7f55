// The library's own algorithm on N values at once, for the Python package's
// array loops: the same tables, the same power of ten and the same order of
// operations as the routines (src/properties, src/species, src/numeric),
// instantiated on vectors of N doubles, so that each lane gives the bits one
// call of the routine gives for its value.  The routines' fast path of the
// power of ten runs in lanes; a lane it leaves undecided (out of its range,
// not a number, or too close to call) goes to the library's scalar slow
// path, as in the routines.
//
// Each vector_*.cpp instantiates the kernel for one instruction set, with
// that file's own target flags, into one function that inlines every call
// (gnu::flatten) but the library's slow path.  So no function compiled for
// one instruction set can stand in for another's: two files would otherwise
// make the same template instantiation (the formulas on a vector of four
// doubles, say), and the linker would keep only one of them.  The test
// vector.kernel_code checks that each instruction set's registers appear in
// its own kernel only, and that no fused multiply-add appears at all.  Nothing here may be compiled
// with floating-point contraction: a fused multiply-add rounds once where the routines round twice.
#ifndef KT38IF_ARRAY_LOOP_VECTOR_KERNEL_H
#define KT38IF_ARRAY_LOOP_VECTOR_KERNEL_H

#include <cstdint>
#include <cstring>

#include "numeric/power_of_ten.h"
#include "numeric/power_of_ten_fast.h"
#include "properties/heat_capacity_sum.h"
#include "properties/mean_molecular_weight.h"
#include "properties/viscosity_sum.h"
#include "species/tables.h"
#include "vector_paths.h"

namespace kt38if::vector {

// The array loop always passes both species.
inline constexpr int kSpecies = species::kSpeciesCount;

template <int N>
struct LaneState {
  typename numeric::Lanes<N>::Real temperature_k;
  typename numeric::Lanes<N>::Real mole_fraction[kSpecies];
};

// numeric::power_of_ten_pair in lanes, the table entries loaded by
// TableLoad (one lane at a time, or a gather).
template <int N, template <int> class TableLoad>
[[gnu::always_inline]] inline void power_of_ten_lanes(typename numeric::Lanes<N>::Real y1,
                                                      typename numeric::Lanes<N>::Real y2,
                                                      typename numeric::Lanes<N>::Real* power1,
                                                      typename numeric::Lanes<N>::Real* power2) {
  const auto decided1 = numeric::power_of_ten_fast_lanes<N, TableLoad>(y1, power1);
  const auto decided2 = numeric::power_of_ten_fast_lanes<N, TableLoad>(y2, power2);
  for (int lane = 0; lane < N; ++lane) {
    if (decided1[lane] == 0) {
      (*power1)[lane] = numeric::power_of_ten_slow_path(y1[lane]);
    }
    if (decided2[lane] == 0) {
      (*power2)[lane] = numeric::power_of_ten_slow_path(y2[lane]);
    }
  }
}

template <int N>
[[gnu::always_inline]] inline typename numeric::Lanes<N>::Real load(const double* values) {
  typename numeric::Lanes<N>::Real lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

template <Property P, int N, template <int> class TableLoad>
[[gnu::always_inline]] inline typename numeric::Lanes<N>::Real evaluate(const LaneState<N>& state) {
  if constexpr (P == Property::kHeatCapacity) {
    return properties::molar_heat_capacity_kj_per_mol_k(
        properties::heat_capacity_sum_j_per_mol_k(state, kSpecies));
  } else if constexpr (P == Property::kEnthalpy) {
    return properties::molar_enthalpy_kj_per_mol(
        properties::heat_capacity_sum_j_per_mol_k(state, kSpecies), state.temperature_k);
  } else if constexpr (P == Property::kViscosity) {
    return properties::viscosity_pa_s(state.temperature_k, state.mole_fraction, kSpecies,
                                      power_of_ten_lanes<N, TableLoad>);
  } else {
    return properties::mean_molecular_weight_g_per_mol(state.mole_fraction, kSpecies);
  }
}

// block.count values, in lanes of N; the block's arrays hold whole lanes
// (kBlockValues is a multiple of every N).
template <Property P, int N, template <int> class TableLoad>
void evaluate_lanes(Block& block) {
  static_assert(kBlockValues % N == 0);
  for (int first = 0; first < block.count; first += N) {
    const LaneState<N> state = {load<N>(block.temperature_k + first),
                                {load<N>(block.x1 + first), load<N>(block.x2 + first)}};
    const typename numeric::Lanes<N>::Real result = evaluate<P, N, TableLoad>(state);
    std::memcpy(block.result + first, &result, sizeof result);
  }
}

template <int N, template <int> class TableLoad = numeric::LoadEachLane>
void evaluate_block(Property property, Block& block) {
  switch (property) {
    case Property::kHeatCapacity:
      evaluate_lanes<Property::kHeatCapacity, N, TableLoad>(block);
      break;
    case Property::kEnthalpy:
      evaluate_lanes<Property::kEnthalpy, N, TableLoad>(block);
      break;
    case Property::kViscosity:
      evaluate_lanes<Property::kViscosity, N, TableLoad>(block);
      break;
    case Property::kMeanMolecularWeight:
      evaluate_lanes<Property::kMeanMolecularWeight, N, TableLoad>(block);
      break;
  }
}

}  // namespace kt38if::vector

#endif
