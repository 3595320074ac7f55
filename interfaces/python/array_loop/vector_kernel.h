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
// that file's own target flags, into two functions (a block, and a row read
// in place) that inline every call (gnu::flatten) but the library's slow
// path and the routine's call for a NaN result.  So no function compiled for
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
#include <type_traits>
#include <utility>

#include "numeric/power_of_ten.h"
#include "numeric/power_of_ten_fast.h"
#include "numeric/power_of_ten_fast_wide.h"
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

// Whether a table loader looks up the wide fast path's table of 16
// (numeric/power_of_ten_fast_wide.h) rather than the routines' of 128.
template <typename Load, typename = void>
struct LoadsWideTable : std::false_type {};
template <typename Load>
struct LoadsWideTable<Load, std::void_t<decltype(Load::kWideTable)>> : std::true_type {};

// One lane vector's fast path: the routines', or the wide one where the
// loader looks up its table.  Either decides a lane only with 10^y
// correctly rounded, so both give the routines' bits.
template <int N, template <int> class TableLoad>
[[gnu::always_inline]] inline typename numeric::Lanes<N>::Mask fast_lanes(
    typename numeric::Lanes<N>::Real y, typename numeric::Lanes<N>::Real* power) {
  if constexpr (LoadsWideTable<TableLoad<N>>::value) {
    return numeric::power_of_ten_fast_wide_lanes<N, TableLoad>(y, power);
  } else {
    return numeric::power_of_ten_fast_lanes<N, TableLoad>(y, power);
  }
}

// The lanes of a mask ANDed (or ORed) together, halving the vector each
// step in registers (a copy through memory would stall on reading parts of
// a wider store back): one test for a whole vector where a lane-by-lane
// walk would take N.
template <bool kAnd, typename Mask, int... Index>
[[gnu::always_inline]] inline auto fold_halves(Mask mask,
                                               std::integer_sequence<int, Index...> /*low*/) {
  constexpr int kHalf = sizeof...(Index);
  const auto low = __builtin_shufflevector(mask, mask, Index...);
  const auto high = __builtin_shufflevector(mask, mask, (Index + kHalf)...);
  if constexpr (kAnd) {
    return low & high;
  } else {
    return low | high;
  }
}

template <bool kAnd, int N, typename Mask>
[[gnu::always_inline]] inline std::int64_t fold_lanes(Mask mask) {
  if constexpr (N == 1) {
    return mask[0];
  } else {
    return fold_lanes<kAnd, N / 2>(
        fold_halves<kAnd>(mask, std::make_integer_sequence<int, N / 2>()));
  }
}

// Non-zero where every lane of the mask is set, and where any lane is.
template <int N, typename Mask>
[[gnu::always_inline]] inline std::int64_t every_lane_of(Mask mask) {
  return fold_lanes<true, N>(mask);
}
template <int N, typename Mask>
[[gnu::always_inline]] inline std::int64_t any_lane_of(Mask mask) {
  return fold_lanes<false, N>(mask);
}

// numeric::power_of_ten_pair in lanes, the table entries loaded by
// TableLoad (one lane at a time, a gather or a permutation).
template <int N, template <int> class TableLoad>
[[gnu::always_inline]] inline void power_of_ten_lanes(typename numeric::Lanes<N>::Real y1,
                                                      typename numeric::Lanes<N>::Real y2,
                                                      typename numeric::Lanes<N>::Real* power1,
                                                      typename numeric::Lanes<N>::Real* power2) {
  const auto decided1 = fast_lanes<N, TableLoad>(y1, power1);
  const auto decided2 = fast_lanes<N, TableLoad>(y2, power2);
  if (every_lane_of<N>(decided1 & decided2) != 0) {
    return;
  }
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

// Lane i of the result: element `Index * 2 + Odd` of the 2N doubles a, b.
template <int Odd, typename Real, int... Index>
[[gnu::always_inline]] inline Real every_other(Real a, Real b,
                                               std::integer_sequence<int, Index...> /*indices*/) {
  return __builtin_shufflevector(a, b, (2 * Index + Odd)...);
}

// N copies of the double at `value`, made from its bits: an addition to
// zero would turn -0 into +0.
template <int N>
[[gnu::always_inline]] inline typename numeric::Lanes<N>::Real every_lane(const char* value) {
  std::uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  return reinterpret_cast<typename numeric::Lanes<N>::Real>(typename numeric::Lanes<N>::Bits{} +
                                                            bits);
}

// The state of the N elements from `first` of a run, read where they lie.
template <int N, Temperatures T, Fractions X>
[[gnu::always_inline]] inline LaneState<N> run_state(const Run& run, std::int64_t first) {
  using Real = typename numeric::Lanes<N>::Real;
  LaneState<N> state;
  if constexpr (T == Temperatures::kContiguous) {
    state.temperature_k = load<N>(reinterpret_cast<const double*>(run.temperature_k) + first);
  } else {
    state.temperature_k = every_lane<N>(run.temperature_k);
  }
  if constexpr (X == Fractions::kOnePair) {
    state.mole_fraction[0] = every_lane<N>(run.x1);
    state.mole_fraction[1] = every_lane<N>(run.x2);
  } else if constexpr (X == Fractions::kPairs) {
    const double* pairs = reinterpret_cast<const double*>(run.x1) + 2 * first;
    const Real low = load<N>(pairs);
    const Real high = load<N>(pairs + N);
    state.mole_fraction[0] = every_other<0>(low, high, std::make_integer_sequence<int, N>());
    state.mole_fraction[1] = every_other<1>(low, high, std::make_integer_sequence<int, N>());
  } else {
    state.mole_fraction[0] = load<N>(reinterpret_cast<const double*>(run.x1) + first);
    state.mole_fraction[1] = load<N>(reinterpret_cast<const double*>(run.x2) + first);
  }
  return state;
}

// Element `index` of a run, read where it lies, as one call takes it.
template <Temperatures T, Fractions X>
[[gnu::always_inline]] inline double call_for(const Run& run, std::int64_t index) {
  const std::int64_t t_at = T == Temperatures::kContiguous ? index : 0;
  const std::int64_t x_at = X == Fractions::kOnePair ? 0
                            : X == Fractions::kPairs ? 2 * index
                                                     : index;
  double values[3];
  std::memcpy(&values[0], run.temperature_k + t_at * sizeof(double), sizeof(double));
  std::memcpy(&values[1], run.x1 + x_at * sizeof(double), sizeof(double));
  std::memcpy(&values[2], run.x2 + x_at * sizeof(double), sizeof(double));
  return run.nan_lanes.call(run.nan_lanes.routine, values[0], values[1], values[2]);
}

// A run's whole lanes, N elements at a time where they lie, a block at a
// time: a NaN result takes its value from one call of the routine
// (OneCall), its element's inputs read again.  Returns how many elements
// it did, a multiple of N: the caller takes the rest a block at a time.
// (A partial lane here would double the kernel's stack frame, which must
// stay under the 4 KiB past which Windows code probes the stack.)
template <Property P, int N, template <int> class TableLoad, Temperatures T, Fractions X>
std::int64_t evaluate_run(const Run& run) {
  using Real = typename numeric::Lanes<N>::Real;
  using Mask = typename numeric::Lanes<N>::Mask;
  static_assert(kBlockValues % N == 0);
  const std::int64_t lanes = run.count / N * N;
  for (std::int64_t first = 0; first < lanes; first += kBlockValues) {
    const std::int64_t whole = lanes - first < kBlockValues ? lanes - first : kBlockValues;
    char* const out = run.result + first * sizeof(double);
    Mask nan = {};
    for (std::int64_t lane = 0; lane < whole; lane += N) {
      const Real result = evaluate<P, N, TableLoad>(run_state<N, T, X>(run, first + lane));
      nan |= result != result;
      std::memcpy(out + lane * sizeof(double), &result, sizeof result);
    }
    if (any_lane_of<N>(nan) != 0) {
      for (std::int64_t i = 0; i < whole; ++i) {
        double value;
        std::memcpy(&value, out + i * sizeof(double), sizeof value);
        if (value != value) {
          value = call_for<T, X>(run, first + i);
          std::memcpy(out + i * sizeof(double), &value, sizeof value);
        }
      }
    }
  }
  return lanes;
}

template <Property P, int N, template <int> class TableLoad, Temperatures T>
std::int64_t evaluate_run_of(const Run& run) {
  switch (run.fractions) {
    case Fractions::kOnePair:
      return evaluate_run<P, N, TableLoad, T, Fractions::kOnePair>(run);
    case Fractions::kPairs:
      return evaluate_run<P, N, TableLoad, T, Fractions::kPairs>(run);
    case Fractions::kEachContiguous:
      return evaluate_run<P, N, TableLoad, T, Fractions::kEachContiguous>(run);
  }
  return 0;
}

template <Property P, int N, template <int> class TableLoad>
std::int64_t evaluate_run_of(const Run& run) {
  // The mean molecular weight reads no temperature: one for the whole run.
  if (P == Property::kMeanMolecularWeight || run.temperatures == Temperatures::kOne) {
    return evaluate_run_of<P, N, TableLoad, Temperatures::kOne>(run);
  }
  return evaluate_run_of<P, N, TableLoad, Temperatures::kContiguous>(run);
}

template <int N, template <int> class TableLoad = numeric::LoadEachLane>
std::int64_t evaluate_run(Property property, const Run& run) {
  switch (property) {
    case Property::kHeatCapacity:
      return evaluate_run_of<Property::kHeatCapacity, N, TableLoad>(run);
    case Property::kEnthalpy:
      return evaluate_run_of<Property::kEnthalpy, N, TableLoad>(run);
    case Property::kViscosity:
      return evaluate_run_of<Property::kViscosity, N, TableLoad>(run);
    case Property::kMeanMolecularWeight:
      return evaluate_run_of<Property::kMeanMolecularWeight, N, TableLoad>(run);
  }
  return 0;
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
