// The npm package's array calls, run inside kt38if.wasm: one call of an
// export below computes a whole array, so that JavaScript crosses into the
// module once per call instead of once per value.  Each export evaluates the
// library's algorithm, one or two values at once, with the Python package's
// kernel (interfaces/python/array_loop/vector_kernel.h): the same tables,
// power of ten and order of operations as the routine it is named after, so
// each value has the bits one call of that routine gives it.  The routines
// themselves are linked unchanged beside these loops.
//
// The arguments are byte addresses in the module's memory and counts:
//   T: the temperatures, T_STEP 1 for one per value or 0 for one for all;
//   X: the pairs of mole fractions, X_STEP 2 for one pair per value or 0
//      for one pair for all;
//   OUT: COUNT doubles, which may be the temperatures themselves (each value
//      is read before its result is stored) but overlap no input otherwise.
#include <cstddef>

#include "numeric/power_of_ten_fast.h"
#include "routine_list.h"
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

// One export per routine of the vector loop (routine_list.h), named
// kt38if_array_ and the routine's member, with the arguments of its kind
// (the package finds them so, and calls any other routine once per value).
// NOLINTBEGIN(cppcoreguidelines-macro-usage): one definition per row.
#define KT38IF_ARRAY_LOOP(member, number, kind) KT38IF_ARRAY_LOOP_##kind(member, number)
#define KT38IF_ARRAY_LOOP_mixture(member, number)                                  \
  void kt38if_array_##member(const double* t, std::size_t t_step, const double* x, \
                             std::size_t x_step, double* out, std::size_t count) { \
    each_value<static_cast<Property>(number)>(t, t_step, x, x_step, out, count);   \
  }
#define KT38IF_ARRAY_LOOP_mean_molecular_weight(member, number)                            \
  void kt38if_array_##member(const double* x, std::size_t x_step, double* out,             \
                             std::size_t count) {                                          \
    each_value<static_cast<Property>(number)>(&kNoTemperatureK, 0, x, x_step, out, count); \
  }
// NOLINTEND(cppcoreguidelines-macro-usage)

extern "C" {
KT38IF_VECTOR_KINDS(KT38IF_ARRAY_LOOP)
}  // extern "C"
