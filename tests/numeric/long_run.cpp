// The long run, outside the test command:
//   kt38if_power_of_ten_long_run [COUNT [THREADS]]
// checks COUNT exponents (default 10^9), half uniform over [-330, 310] and
// half random bit patterns in every binade, against MPFR on THREADS threads
// (default: all cores); prints every mismatch, the number of inputs the fast
// path left undecided, and exits 1 if any result differs.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "mpfr_reference.h"
#include "numeric/power_of_ten.h"
#include "numeric/power_of_ten_fast.h"
#include "numeric/power_of_ten_paths.h"

namespace {

std::atomic<std::int64_t> mismatches{0};
std::atomic<std::int64_t> undecided{0};

void check_share(std::int64_t count, std::uint64_t seed) {
  using namespace kt38if;
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> uniform(-330.0, 310.0);
  std::int64_t local_undecided = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    double y = uniform(generator);
    if (i % 2 == 1) {
      const std::uint64_t bits = generator();
      std::memcpy(&y, &bits, sizeof y);
    }
    const double result = numeric::power_of_ten(y);
    const double expected = test::reference_power_of_ten(y);
    if (!test::same_double(result, expected)) {
      ++mismatches;
      std::printf("10^%a: %a, MPFR %a\n", y, result, expected);
    }
    double fast = 0;
    if (std::fabs(y) >= 0x1p-56 && std::fabs(y) < 307.0 && !numeric::power_of_ten_fast(y, &fast)) {
      ++local_undecided;
    }
  }
  undecided += local_undecided;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1000000000;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                    : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back(check_share, count / threads + (t < count % threads ? 1 : 0),
                         0x4c6f6e67u + t);
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  std::printf("%lld exponents: %lld differ from MPFR; fast path undecided on %lld\n",
              static_cast<long long>(count), static_cast<long long>(mismatches.load()),
              static_cast<long long>(undecided.load()));
  return mismatches.load() == 0 ? 0 : 1;
}
