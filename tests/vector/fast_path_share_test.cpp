// The share of values each vector path's fast power of ten decides: on
// random states in the routines' range it must leave to the slow path no
// more lanes than the routines' own fast path does (about one exponent in
// 4,000).  A kernel whose lanes load no table entry (a gather that masks
// lanes off) still gives the right bits, by the slow path, and only this
// count shows it.  Linked from the array loop's own sources, the slow path
// counted (counting_slow_path.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "array_loop.h"
#include "counting_slow_path.h"
#include "fixed_calls.h"

namespace kt38if::test {
namespace {

constexpr int kViscosity = 2;  // array_loop.h's numbering

std::int64_t address_of(const void* pointer) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The slow-path calls of viscosity on `states` through `path`.
long long slow_calls(int path, const std::vector<State>& states) {
  std::vector<double> out(states.size());
  constexpr auto kState = static_cast<std::int64_t>(sizeof(State));
  const auto count = static_cast<std::int64_t>(states.size());
  // Strided (the states side by side) and contiguous (T alone) layouts.
  std::vector<double> temperatures;
  for (const State& state : states) {
    temperatures.push_back(state.temperature_k);
  }
  const std::int64_t strided[] = {1,
                                  0,
                                  count,
                                  sizeof(double),
                                  address_of(&states.data()->temperature_k),
                                  address_of(&states.data()->x1),
                                  address_of(out.data()),
                                  count,
                                  kState,
                                  kState,
                                  sizeof(double)};
  const std::int64_t contiguous[] = {1,
                                     0,
                                     count,
                                     sizeof(double),
                                     address_of(temperatures.data()),
                                     address_of(&states.data()->x1),
                                     address_of(out.data()),
                                     count,
                                     sizeof(double),
                                     kState,
                                     sizeof(double)};
  // The loop calls it for a NaN result alone, which no state here has.
  const void* routine = reinterpret_cast<const void*>(&address_of);
  take_slow_path_calls();
  EXPECT_EQ(kt38if_array_vector(path, kViscosity, strided, routine), 0);
  EXPECT_EQ(kt38if_array_vector(path, kViscosity, contiguous, routine), 0);
  return take_slow_path_calls();
}

TEST(VectorFastPathShare, EveryLaneTakesTheFastPath) {
  constexpr std::size_t kStates = 1U << 16U;
  std::mt19937_64 generator(0x7368617265U);
  std::uniform_real_distribution<double> temperature(50.0, 3000.0);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  std::vector<State> states(kStates);
  for (State& state : states) {
    const double x1 = fraction(generator);
    state = {temperature(generator), x1, 1.0 - x1};
  }
  // Two layouts, two exponents (one per species) a value.
  constexpr double kExponents = 2.0 * 2.0 * kStates;
  for (int path = 0; kt38if_array_vector_path_name(path) != nullptr; ++path) {
    if (kt38if_array_vector_path_runs(path) == 0) {
      continue;
    }
    const long long slow = slow_calls(path, states);
    // One in 4,000 is about 66 of 262,144; a masked-off lane in eight would
    // give 32,768.
    EXPECT_LT(static_cast<double>(slow), kExponents / 1000.0)
        << kt38if_array_vector_path_name(path) << ": " << slow << " of " << kExponents
        << " exponents left to the slow path";
    EXPECT_GT(slow, 0) << kt38if_array_vector_path_name(path)
                       << ": the count reaches no slow-path call";
  }
}

}  // namespace
}  // namespace kt38if::test
