// Google Benchmark: every routine through its exported name against its
// inline floor, and all of them on 1 to 8 threads at once.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>

#include "all_routines.h"
#include "host_calls.h"

namespace kt38if::bench {
namespace {

template <std::size_t I>
void routine(benchmark::State& state) {
  const host::EntryPoints& lib = routines();
  HostState h;
  for (auto _ : state) {
    call<I>(lib, h);
    benchmark::DoNotOptimize(h.rprops);
    benchmark::ClobberMemory();
  }
}

template <std::size_t I>
void floor(benchmark::State& state) {
  HostState h;
  for (auto _ : state) {
    floor_of<I>(h);
    benchmark::DoNotOptimize(h.rprops);
    // Forces the inputs to be read again on every iteration.
    benchmark::ClobberMemory();
  }
}

template <std::size_t I>
void register_routine() {
  benchmark::RegisterBenchmark(short_name<I>(), routine<I>);
  benchmark::RegisterBenchmark((std::string(short_name<I>()) + "_floor").c_str(), floor<I>);
}

// Every routine of the table and its floor, in the table's order.
template <std::size_t... I>
bool register_routines(std::index_sequence<I...> /*routines*/) {
  (register_routine<I>(), ...);
  return true;
}
const bool kRoutinesRegistered = register_routines(std::make_index_sequence<host::kRoutineCount>{});

// Each thread its own host arrays; the counter is calls per second per thread.
void all_routines(benchmark::State& state) {
  const host::EntryPoints& lib = routines();
  const double rvars[4] = {300.0, 0.0, 0.79, 0.21};
  for (auto _ : state) {
    benchmark::DoNotOptimize(test::call_all_routines(lib, rvars));
    benchmark::ClobberMemory();
  }
  state.counters["calls_per_thread"] =
      benchmark::Counter(static_cast<double>(state.iterations() * host::kRoutineCount),
                         benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}
BENCHMARK(all_routines)->Name("all_routines")->ThreadRange(1, 8)->UseRealTime();

}  // namespace
}  // namespace kt38if::bench

BENCHMARK_MAIN();
