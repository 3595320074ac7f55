// The C host that the Python benchmark (bench/python_bench.py) measures the
// package against: each routine called through its exported name once per
// value over an array of temperatures, as a host's loop over its cells
// would, the results stored in a host array.  Prints the best time per call
// of several rounds, in ns, a line per routine of the routine table that
// the package's array loop calls, named by its exported name.  The library is the file
// named, as the benchmark names it to the package.
//   kt38if_array_host LIBRARY [COUNT [ROUNDS]]   (default 1000000 values, 7 rounds)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library_loader.h"
#include "library_search.h"
#include "routine_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// Air from 200 K to 1000 K, as the benchmark's NumPy linspace spaces it.
std::vector<double> temperatures(std::int64_t count) {
  std::vector<double> t_k(static_cast<std::size_t>(count));
  const double step = count > 1 ? 800.0 / static_cast<double>(count - 1) : 0.0;
  for (std::int64_t i = 0; i < count; ++i) {
    t_k[static_cast<std::size_t>(i)] = 200.0 + static_cast<double>(i) * step;
  }
  return t_k;
}

template <typename Call>
double best_ns_per_call(std::int64_t count, int rounds, Call call) {
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < count; ++i) {
      call(static_cast<std::size_t>(i));
    }
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best = std::min(best, took.count() / static_cast<double>(count));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t count = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 1000000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  if (argc < 2 || argc > 4 || count < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: kt38if_array_host LIBRARY [COUNT [ROUNDS]]\n");
    return 2;
  }
  try {
    const kt38if::host::Library library(argv[1]);
    const kt38if::host::EntryPoints& lib = library.entry_points();
    const std::vector<double> t_k = temperatures(count);
    std::vector<double> out(t_k.size());
    const std::int64_t nspec = 2;
    const std::int64_t ivptr[3] = {1, 2, 3};
    const std::int64_t ixptr = 3;
    const std::int64_t ipptr = 1;
    std::int64_t iflag = 0;
    double rvars[4] = {0.0, 0.0, 0.79, 0.21};
    // Every routine of the table that the package's array loop calls: each
    // of the mixture's, and the mean molecular weight.
    for (const kt38if::host::Routine& routine : kt38if::host::kRoutines) {
      double ns = 0.0;
      if (routine.arguments == kt38if::host::ArgumentKind::kMixture) {
        const kt38if_mixture_fn mixture = lib.*routine.mixture;
        ns = best_ns_per_call(count, rounds, [&](std::size_t i) {
          rvars[0] = t_k[i];
          mixture(rvars, &nspec, &out[i], nullptr, ivptr, &ipptr, nullptr);
        });
      } else if (routine.arguments == kt38if::host::ArgumentKind::kMeanMolecularWeight) {
        const kt38if_puavmolw_fn mean = lib.*routine.mean_molecular_weight;
        ns = best_ns_per_call(count, rounds, [&](std::size_t i) {
          mean(rvars, &nspec, &out[i], nullptr, &ixptr, &ipptr, &iflag);
        });
      } else {
        continue;
      }
      std::printf("%s %.3f\n", routine.name, ns);
    }
  } catch (const kt38if::host::LoadError& error) {
    std::fprintf(stderr, "kt38if_array_host: %s\n", error.what());
    return 1;
  }
  return 0;
}
