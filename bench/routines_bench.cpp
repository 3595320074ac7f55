// Google Benchmark: every routine through its exported name against its
// inline floor, and all five on 1 to 8 threads at once.
#include <benchmark/benchmark.h>

#include "all_routines.h"
#include "host_calls.h"

namespace kt38if::bench {
namespace {

template <void (*Call)(const host::EntryPoints&, HostState&)>
void routine(benchmark::State& state) {
  const host::EntryPoints& lib = routines();
  HostState h;
  for (auto _ : state) {
    Call(lib, h);
    benchmark::DoNotOptimize(h.rprops);
    benchmark::ClobberMemory();
  }
}

template <void (*Floor)(HostState&)>
void floor(benchmark::State& state) {
  HostState h;
  for (auto _ : state) {
    Floor(h);
    benchmark::DoNotOptimize(h.rprops);
    // Forces the inputs to be read again on every iteration.
    benchmark::ClobberMemory();
  }
}

BENCHMARK(routine<call_pumolwts>)->Name("PUMOLWTS");
BENCHMARK(floor<floor_pumolwts>)->Name("PUMOLWTS_floor");
BENCHMARK(routine<call_puavmolw>)->Name("PUAVMOLW");
BENCHMARK(floor<floor_puavmolw>)->Name("PUAVMOLW_floor");
BENCHMARK(routine<call_pugenthm>)->Name("PUGENTHM");
BENCHMARK(floor<floor_pugenthm>)->Name("PUGENTHM_floor");
BENCHMARK(routine<call_pughcapmcv>)->Name("PUGHCAPMCV");
BENCHMARK(floor<floor_pughcapmcv>)->Name("PUGHCAPMCV_floor");
BENCHMARK(routine<call_pugvisc>)->Name("PUGVISC");
BENCHMARK(floor<floor_pugvisc>)->Name("PUGVISC_floor");

// Each thread its own host arrays; the counter is calls per second per thread.
void all_five(benchmark::State& state) {
  const host::EntryPoints& lib = routines();
  const double rvars[4] = {300.0, 0.0, 0.79, 0.21};
  for (auto _ : state) {
    benchmark::DoNotOptimize(test::call_all_routines(lib, rvars));
    benchmark::ClobberMemory();
  }
  state.counters["calls_per_thread"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 5,
                         benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}
BENCHMARK(all_five)->Name("all_five")->ThreadRange(1, 8)->UseRealTime();

}  // namespace
}  // namespace kt38if::bench

BENCHMARK_MAIN();
