// The long run, outside the test command:
//   kt38if_power_of_ten_long_run COUNT [THREADS]
// checks COUNT exponents (10^9 take about 10 minutes on 8 cores), half
// uniform over [-330, 310] and half random bit patterns in every binade,
// against MPFR on THREADS threads (default: all cores); prints every
// mismatch, a progress line every 10^8 exponents, the number of inputs the
// fast path left undecided, and exits 1 if any result differs, 2 for a bad
// command line.
#include <algorithm>
#include <atomic>
#include <cerrno>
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

namespace {

std::atomic<std::int64_t> mismatches{0};
std::atomic<std::int64_t> undecided{0};
std::atomic<std::int64_t> checked{0};
constexpr std::int64_t kProgressEvery = 100000000;

// A whole number from min to max, all of the text; false otherwise.
bool parse_count(const char* text, std::int64_t min, std::int64_t max, std::int64_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || parsed < min || parsed > max) {
    return false;
  }
  *value = parsed;
  return true;
}

int usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: kt38if_power_of_ten_long_run COUNT [THREADS]\n"
               "  COUNT    exponents to check against MPFR, at least 1 (10^9: about 10 minutes\n"
               "           on 8 cores); progress is printed every 10^8\n"
               "  THREADS  threads to use, 1 to 1024 (default: every core)\n"
               "Exit status: 0 none differ, 1 some differ, 2 a bad command line.\n");
  return status;
}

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
    if ((checked.fetch_add(1) + 1) % kProgressEvery == 0) {
      std::fprintf(stderr, "%lld checked\n", static_cast<long long>(checked.load()));
    }
  }
  undecided += local_undecided;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t count = 0;
  std::int64_t thread_count = std::max(1U, std::thread::hardware_concurrency());
  constexpr std::int64_t kMostThreads = 1024;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    return usage(stdout, 0);
  }
  if (argc < 2 || argc > 3 || !parse_count(argv[1], 1, INT64_MAX, &count) ||
      (argc == 3 && !parse_count(argv[2], 1, kMostThreads, &thread_count))) {
    return usage(stderr, 2);
  }
  const auto threads = static_cast<unsigned>(thread_count);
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
