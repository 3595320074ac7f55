// The npm package's array calls, run inside kt38if.wasm: one call of an
// export below computes a whole array, so that JavaScript crosses into the
// module once per call instead of once per value.  Each export evaluates the
// library's algorithm, one or two values at once, with the Python package's
// kernel (interfaces/python/array_loop/vector_kernel.h): the same tables,
// power of ten and order of operations as the routine it is named after, so
// each value has the bits one call of that routine gives it.  The five
// routines themselves are linked unchanged beside these loops.
//
// The arguments are byte addresses in the module's memory and counts:
//   T: the temperatures, T_STEP 1 for one per value or 0 for one for all;
//   X: the pairs of mole fractions, X_STEP 2 for one pair per value or 0
//      for one pair for all;
//   OUT: COUNT doubles, which may be the temperatures themselves (each value
//      is read before its result is stored) but overlap no input otherwise.
#include <cstddef>

#include "numeric/power_of_ten_fast.h"
// The Python package's kernel, by its path from here: the loop shares it.
#include "../python/array_loop/vector_kernel.h"

namespace {

using kt38if::vector::Property;

// Values are evaluated N at a time: the viscosity two at once, whose
// two independent chains keep the engine's pipeline fuller (the module has
// no SIMD: lanes are separate scalar operations), the rest one at a time,
// which two lanes only slow (bench/wasm measures the array calls).
template <Property P, int N>
[[gnu::always_inline]] inline void evaluate_at(const double* temperature_k, std::size_t t_step,
                                               const double* fractions, std::size_t x_step,
                                               double* out, std::size_t first, int lanes) {
  kt38if::vector::LaneState<N> state{};
  for (int lane = 0; lane < N; ++lane) {
    // A lane past the last value (LANES of N hold values) repeats the first
    // of its group; its result goes nowhere.
    const std::size_t value = lane < lanes ? first + lane : first;
    state.temperature_k[lane] = temperature_k[value * t_step];
    state.mole_fraction[0][lane] = fractions[value * x_step];
    state.mole_fraction[1][lane] = fractions[value * x_step + 1];
  }
  const typename kt38if::numeric::Lanes<N>::Real result =
      kt38if::vector::evaluate<P, N, kt38if::numeric::LoadEachLane>(state);
  for (int lane = 0; lane < lanes; ++lane) {
    out[first + lane] = result[lane];
  }
}

template <Property P>
void each_value(const double* temperature_k, std::size_t t_step, const double* fractions,
                std::size_t x_step, double* out, std::size_t count) {
  constexpr int kLanes = P == Property::kViscosity ? 2 : 1;
  std::size_t first = 0;
  for (; first + kLanes <= count; first += kLanes) {
    evaluate_at<P, kLanes>(temperature_k, t_step, fractions, x_step, out, first, kLanes);
  }
  if (first < count) {
    evaluate_at<P, kLanes>(temperature_k, t_step, fractions, x_step, out, first,
                           static_cast<int>(count - first));
  }
}

// The mean molecular weight reads no temperature: one stands in for all.
constexpr double kNoTemperatureK = 1.0;

}  // namespace

// One export per routine but the molecular weights, named kt38if_array_ and
// the routine's name after KT38IF_ in lower case (the package finds them
// so, and tests/wasm/module_file.test.mjs lists them from the routine table).
extern "C" {

void kt38if_array_pugenthm(const double* t, std::size_t t_step, const double* x, std::size_t x_step,
                           double* out, std::size_t count) {
  each_value<Property::kEnthalpy>(t, t_step, x, x_step, out, count);
}

void kt38if_array_pughcapmcv(const double* t, std::size_t t_step, const double* x,
                             std::size_t x_step, double* out, std::size_t count) {
  each_value<Property::kHeatCapacity>(t, t_step, x, x_step, out, count);
}

void kt38if_array_pugvisc(const double* t, std::size_t t_step, const double* x, std::size_t x_step,
                          double* out, std::size_t count) {
  each_value<Property::kViscosity>(t, t_step, x, x_step, out, count);
}

void kt38if_array_puavmolw(const double* x, std::size_t x_step, double* out, std::size_t count) {
  each_value<Property::kMeanMolecularWeight>(&kNoTemperatureK, 0, x, x_step, out, count);
}

}  // extern "C"
