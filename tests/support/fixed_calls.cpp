// The fixed calls of the same-bits digest (fixed_calls.h).
#include "fixed_calls.h"

#include <cstring>
#include <random>

namespace kt38if::test {

std::vector<State> fixed_states() {
  std::vector<State> states;
  // Viscosity grid: 0.25 K to 10^6 K, 2,000 points a decade (ratio
  // 10^(1/2000)), and the same magnitudes below zero, where the results
  // pass through the subnormals to 0, for air and each pure species.
  constexpr double kRatio = 1.001151955538169;
  for (const State& x : {State{0, 0.79, 0.21}, State{0, 1.0, 0.0}, State{0, 0.0, 1.0}}) {
    for (double temperature_k = 0.25; temperature_k <= 1e6; temperature_k *= kRatio) {
      states.push_back({temperature_k, x.x1, x.x2});
      states.push_back({-temperature_k, x.x1, x.x2});
    }
  }
  // Random compositions in -0.5 .. 1.5 at 1 K to 3001 K, from the bits of
  // one fixed generator.
  std::mt19937_64 generator(0x6469676573740aULL);
  const auto unit = [&generator] { return static_cast<double>(generator() >> 11) * 0x1p-53; };
  for (int i = 0; i < 20000; ++i) {
    const double temperature_k = 1.0 + 3000.0 * unit();
    const double x1 = 2.0 * unit() - 0.5;
    const double x2 = 2.0 * unit() - 0.5;
    states.push_back({temperature_k, x1, x2});
  }
  return states;
}

std::uint64_t canonical_bits(double value) {
  if (value != value) {
    return 0x7ff8000000000000u;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t digest(const std::vector<std::uint64_t>& results) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint64_t bits : results) {
    for (int byte = 0; byte < 8; ++byte) {
      hash ^= (bits >> (8 * byte)) & 0xffu;
      hash *= 0x100000001b3u;
    }
  }
  return hash;
}

}  // namespace kt38if::test
