// For the benchmark alone (bench/wasm/wasm_bench.mjs): COUNT calls of one
// routine made inside the module, with the typical host's layout, so that
// the cost of a call inside wasm can be told from that of a call from
// JavaScript.  The temperature changes on every call, and the results are
// summed, so that no call can be skipped.
#include <cstdint>

#include "kt38if.h"

namespace {

double g_rvars[4] = {300.0, 0.0, 0.79, 0.21};
double g_rprops[2] = {};
const std::int64_t kNspec = 2;
const std::int64_t kIvptr[3] = {1, 2, 3};
const std::int64_t kIxptr = 3;
const std::int64_t kFirst = 1;
std::int64_t g_iflag = 0;

}  // namespace

// routine: 0 to 4, in the order of src/routines.json.
extern "C" double kt38if_bench_calls(int routine, std::int64_t count) {
  double sum = 0.0;
  for (std::int64_t i = 0; i < count; ++i) {
    g_rvars[0] = 300.0 + static_cast<double>(i & 255);
    switch (routine) {
      case 0:
        KT38IF_PUMOLWTS(nullptr, nullptr, g_rprops, &kNspec, nullptr, &kFirst, nullptr);
        break;
      case 1:
        KT38IF_PUAVMOLW(g_rvars, &kNspec, g_rprops, nullptr, &kIxptr, &kFirst, &g_iflag);
        break;
      case 2:
        KT38IF_PUGENTHM(g_rvars, &kNspec, g_rprops, nullptr, kIvptr, &kFirst, nullptr);
        break;
      case 3:
        KT38IF_PUGHCAPMCV(g_rvars, &kNspec, g_rprops, nullptr, kIvptr, &kFirst, nullptr);
        break;
      default:
        KT38IF_PUGVISC(g_rvars, &kNspec, g_rprops, nullptr, kIvptr, &kFirst, nullptr);
        break;
    }
    sum += g_rprops[0];
  }
  return sum;
}
