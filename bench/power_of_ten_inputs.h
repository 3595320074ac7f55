// Exponents for the power-of-ten benchmarks: what the viscosity routine forms
// between 50 K and 3000 K for both species, and uniform ones over
// [-300, 300].
#ifndef KT38IF_BENCH_POWER_OF_TEN_INPUTS_H
#define KT38IF_BENCH_POWER_OF_TEN_INPUTS_H

#include <random>
#include <vector>

namespace kt38if::bench {

inline std::vector<double> viscosity_exponents() {
  std::vector<double> exponents;
  // The correlation's constants (A, B): the benchmark's own copy, as the
  // floors in host_calls.h keep theirs, independent of the library.
  const double constants[2][2] = {{90.3, 46.14}, {85.68, 51.5}};
  for (double temperature_k = 50.0; temperature_k < 3000.0; temperature_k += 2.875) {
    for (const auto& species : constants) {
      exponents.push_back((1.0 / temperature_k - 1.0 / species[1]) * species[0]);
    }
  }
  return exponents;
}

inline std::vector<double> uniform_exponents() {
  std::mt19937_64 generator(42);
  std::uniform_real_distribution<double> uniform(-300.0, 300.0);
  std::vector<double> exponents(2048);
  for (double& y : exponents) {
    y = uniform(generator);
  }
  return exponents;
}

}  // namespace kt38if::bench

#endif
