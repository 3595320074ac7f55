// A fixed number of calls of each routine of the table and of its floor,
// each batch in a function of its own, so that callgrind's inclusive
// instruction counts give the routine-to-floor ratio exactly and
// repeatably.  Prints which batch is which routine for
// bench/callgrind_ratios.sh.  With --check, instead: whether each floor
// stores what its routine stores, so that no routine is timed against
// another's floor (the ctest test bench.floors_agree_with_routines).
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "host_calls.h"

namespace kt38if::bench {

constexpr int kCalls = 100000;

const host::EntryPoints* lib = nullptr;

// Routine I of the table, or its floor: kt38if_batch<I, FLOOR> in the profile.
template <std::size_t I, bool Floor>
__attribute__((noinline)) void kt38if_batch(HostState& h) {
  for (int i = 0; i < kCalls; ++i) {
    if constexpr (Floor) {
      floor_of<I>(h);
    } else {
      call<I>(*lib, h);
    }
    asm volatile("" : : "r"(h.rprops) : "memory");
  }
}

template <std::size_t... I>
void run_batches(HostState& h, std::index_sequence<I...> /*routines*/) {
  ((kt38if_batch<I, false>(h), kt38if_batch<I, true>(h)), ...);
  (std::printf("batch %zu %s\n", I, short_name<I>()), ...);
}

// The floor evaluates the same formula with the system's pow: equal to a
// few units in the last place.
bool close(double floor_value, double routine_value) {
  return std::fabs(floor_value - routine_value) <= 1e-13 * std::fabs(routine_value);
}

template <std::size_t I>
bool floor_agrees() {
  HostState routine_state;
  HostState floor_state;
  call<I>(*lib, routine_state);
  floor_of<I>(floor_state);
  bool agrees = routine_state.iflag == floor_state.iflag;
  for (std::size_t k = 0; k < std::size(routine_state.rprops); ++k) {
    agrees = agrees && close(floor_state.rprops[k], routine_state.rprops[k]);
  }
  if (!agrees) {
    std::fprintf(stderr,
                 "kt38if_callgrind_probe: the floor of %s stores %.17g, the routine %.17g\n",
                 short_name<I>(), floor_state.rprops[0], routine_state.rprops[0]);
  }
  return agrees;
}

template <std::size_t... I>
int check_floors(std::index_sequence<I...> /*routines*/) {
  bool all = true;
  ((all = floor_agrees<I>() && all), ...);  // every floor, each mismatch printed
  return all ? 0 : 1;
}

}  // namespace kt38if::bench

int main(int argc, char** argv) {
  using namespace kt38if::bench;
  lib = &routines();
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
    return check_floors(std::make_index_sequence<kt38if::host::kRoutineCount>{});
  }
  HostState h;
  run_batches(h, std::make_index_sequence<kt38if::host::kRoutineCount>{});
  std::printf("%d calls per batch; last result %.17g\n", kCalls, h.rprops[0]);
  return 0;
}
