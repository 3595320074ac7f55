// Google Benchmark: the library's power of ten on its own, one value and two
// at a time, and its accurate path alone, against glibc's pow(10, y) and
// exp10(y), over the exponents viscosity forms and over uniform ones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numeric/power_of_ten.h"
#include "power_of_ten_inputs.h"

namespace kt38if::bench {
namespace {

template <double (*Power)(double), std::vector<double> (*Inputs)()>
void one_at_a_time(benchmark::State& state) {
  const std::vector<double> exponents = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Power(exponents[i]));
    i = i + 1 == exponents.size() ? 0 : i + 1;
  }
}

template <std::vector<double> (*Inputs)()>
void two_at_a_time(benchmark::State& state) {
  const std::vector<double> exponents = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    double first = 0;
    double second = 0;
    numeric::power_of_ten_pair(exponents[i], exponents[i + 1], &first, &second);
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(second);
    i = i + 2 >= exponents.size() ? 0 : i + 2;
  }
  state.SetItemsProcessed(2 * state.iterations());
}

double library_power(double y) { return numeric::power_of_ten(y); }
double accurate_power(double y) { return numeric::power_of_ten_accurate(y); }
double glibc_pow(double y) { return std::pow(10.0, y); }
double glibc_exp10(double y) { return exp10(y); }

BENCHMARK(one_at_a_time<library_power, viscosity_exponents>)->Name("power_of_ten/viscosity");
BENCHMARK(two_at_a_time<viscosity_exponents>)->Name("power_of_ten_pair/viscosity");
BENCHMARK(one_at_a_time<glibc_pow, viscosity_exponents>)->Name("glibc_pow/viscosity");
BENCHMARK(one_at_a_time<glibc_exp10, viscosity_exponents>)->Name("glibc_exp10/viscosity");
BENCHMARK(one_at_a_time<library_power, uniform_exponents>)->Name("power_of_ten/uniform");
BENCHMARK(two_at_a_time<uniform_exponents>)->Name("power_of_ten_pair/uniform");
BENCHMARK(one_at_a_time<glibc_pow, uniform_exponents>)->Name("glibc_pow/uniform");
BENCHMARK(one_at_a_time<glibc_exp10, uniform_exponents>)->Name("glibc_exp10/uniform");
BENCHMARK(one_at_a_time<accurate_power, uniform_exponents>)->Name("accurate_path/uniform");

}  // namespace
}  // namespace kt38if::bench

BENCHMARK_MAIN();
