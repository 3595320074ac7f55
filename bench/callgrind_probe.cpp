// A fixed number of calls of each routine and of its floor, each batch in a
// function of its own, so that callgrind's inclusive instruction counts give
// the routine-to-floor ratio exactly and repeatably.  See
// bench/callgrind_ratios.sh.
#include <cstdio>

#include "host_calls.h"

namespace kt38if::bench {

constexpr int kCalls = 100000;

#define KT38IF_BATCH(name, body)                      \
  __attribute__((noinline)) void name(HostState& h) { \
    for (int i = 0; i < kCalls; ++i) {                \
      body;                                           \
      asm volatile("" : : "r"(h.rprops) : "memory");  \
    }                                                 \
  }

const host::EntryPoints* lib = nullptr;

KT38IF_BATCH(routine_PUMOLWTS, call_pumolwts(*lib, h))
KT38IF_BATCH(floor_PUMOLWTS, floor_pumolwts(h))
KT38IF_BATCH(routine_PUAVMOLW, call_puavmolw(*lib, h))
KT38IF_BATCH(floor_PUAVMOLW, floor_puavmolw(h))
KT38IF_BATCH(routine_PUGENTHM, call_pugenthm(*lib, h))
KT38IF_BATCH(floor_PUGENTHM, floor_pugenthm(h))
KT38IF_BATCH(routine_PUGHCAPMCV, call_pughcapmcv(*lib, h))
KT38IF_BATCH(floor_PUGHCAPMCV, floor_pughcapmcv(h))
KT38IF_BATCH(routine_PUGVISC, call_pugvisc(*lib, h))
KT38IF_BATCH(floor_PUGVISC, floor_pugvisc(h))

}  // namespace kt38if::bench

int main() {
  using namespace kt38if::bench;
  lib = &routines();
  HostState h;
  for (void (*batch)(HostState&) :
       {routine_PUMOLWTS, floor_PUMOLWTS, routine_PUAVMOLW, floor_PUAVMOLW, routine_PUGENTHM,
        floor_PUGENTHM, routine_PUGHCAPMCV, floor_PUGHCAPMCV, routine_PUGVISC, floor_PUGVISC}) {
    batch(h);
  }
  std::printf("%d calls per batch; last result %.17g\n", kCalls, h.rprops[0]);
  return 0;
}
