// Windows timings: Google Benchmark is not available for the MinGW build, so
// this program times the same host calls and inline floors as the Linux
// benchmarks with QueryPerformanceCounter.  Routine and floor batches run
// interleaved, round after round, and the best round of each counts, which
// keeps out most of what else the machine is doing.  Not a test: it prints
// nanoseconds per call and the routine-to-floor ratio.
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "host_calls.h"

namespace kt38if::bench {

PowerFunction system_pow = nullptr;

namespace {

constexpr int kCallsPerBatch = 200000;
constexpr int kRounds = 15;

using Batch = void (*)(const host::EntryPoints&, HostState&);

template <std::size_t I>
void routine_batch(const host::EntryPoints& lib, HostState& h) {
  for (int i = 0; i < kCallsPerBatch; ++i) {
    call<I>(lib, h);
    asm volatile("" : : "r"(h.rprops) : "memory");
  }
}

template <std::size_t I>
void floor_batch(const host::EntryPoints& /*lib*/, HostState& h) {
  for (int i = 0; i < kCallsPerBatch; ++i) {
    floor_of<I>(h);
    // Forces the inputs to be read again on every iteration.
    asm volatile("" : : "r"(h.rprops) : "memory");
  }
}

struct Measured {
  const char* name;
  Batch routine;
  Batch floor;
  double best_routine_ns = 1e300;
  double best_floor_ns = 1e300;
};

// Every routine of the table with its floor, in the table's order.
template <std::size_t... I>
std::array<Measured, sizeof...(I)> all_measured(std::index_sequence<I...> /*routines*/) {
  return {Measured{short_name<I>(), routine_batch<I>, floor_batch<I>}...};
}

double nanoseconds_per_call(Batch batch, const host::EntryPoints& lib) {
  static const double ticks_per_second = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
  }();
  HostState h;
  LARGE_INTEGER start;
  LARGE_INTEGER stop;
  QueryPerformanceCounter(&start);
  batch(lib, h);
  QueryPerformanceCounter(&stop);
  return static_cast<double>(stop.QuadPart - start.QuadPart) / ticks_per_second * 1e9 /
         kCallsPerBatch;
}

}  // namespace
}  // namespace kt38if::bench

int main() {
  using namespace kt38if::bench;
  HMODULE ucrt_math = LoadLibraryW(L"api-ms-win-crt-math-l1-1-0.dll");
  FARPROC pow_address = ucrt_math != nullptr ? GetProcAddress(ucrt_math, "pow") : nullptr;
  if (pow_address == nullptr) {
    std::fprintf(stderr, "kt38if_windows_timing: no pow in api-ms-win-crt-math-l1-1-0.dll\n");
    return 1;
  }
  system_pow = reinterpret_cast<PowerFunction>(reinterpret_cast<void*>(pow_address));
  const kt38if::host::EntryPoints& lib = routines();

  auto measured = all_measured(std::make_index_sequence<kt38if::host::kRoutineCount>{});
  for (int round = 0; round < kRounds; ++round) {
    for (Measured& m : measured) {
      const double routine_ns = nanoseconds_per_call(m.routine, lib);
      const double floor_ns = nanoseconds_per_call(m.floor, lib);
      m.best_routine_ns = routine_ns < m.best_routine_ns ? routine_ns : m.best_routine_ns;
      m.best_floor_ns = floor_ns < m.best_floor_ns ? floor_ns : m.best_floor_ns;
    }
  }
  std::printf("%-11s %12s %12s %7s\n", "routine", "ns per call", "floor ns", "ratio");
  for (const Measured& m : measured) {
    std::printf("%-11s %12.2f %12.2f %7.2f\n", m.name, m.best_routine_ns, m.best_floor_ns,
                m.best_routine_ns / m.best_floor_ns);
  }
  return 0;
}
