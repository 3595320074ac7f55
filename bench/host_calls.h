// What the benchmarks measure: each routine called through the address
// resolved from its exported name, with a typical host layout, and beside it
// the floor -- the same arithmetic, on the same host arrays at the same
// positions, written inline with no call and no argument handling.
#ifndef KT38IF_BENCH_HOST_CALLS_H
#define KT38IF_BENCH_HOST_CALLS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "library_loader.h"
#include "library_search.h"

namespace kt38if::bench {

// The floor raises 10 with the power function the library calls: the C
// library's pow on Linux, and on Windows the Universal C Runtime's, which the
// Windows timing program resolves from the DLL the library imports it from
// (MinGW's own pow is other code).
#if defined(_WIN32)
using PowerFunction = double (*)(double, double);
extern PowerFunction system_pow;
#else
inline double system_pow(double base, double exponent) { return std::pow(base, exponent); }
#endif

// Air at 300 K: RVARS = (T, unused, x1, x2), IVPTR = (1, 2, 3), IXPTR = 3.
struct HostState {
  double rvars[4] = {300.0, 0.0, 0.79, 0.21};
  std::int64_t nspec = 2;
  std::int64_t ivptr[3] = {1, 2, 3};
  std::int64_t ixptr = 3;
  std::int64_t ipptr = 1;
  double rprops[2] = {};
  std::int64_t iflag = 0;
};

// The library the build put beside the benchmark, named explicitly.
inline const host::EntryPoints& routines() {
  static const host::Library library(host::beside_program(KT38IF_LIBRARY_FILE_NAME));
  return library.entry_points();
}

// The host call of routine I of the table: its kind and member are
// constants, so that the call compiles to a direct load and an indirect call,
// as a host's does.
template <std::size_t I>
void call(const host::EntryPoints& lib, HostState& h) {
  constexpr const host::Routine& r = host::kRoutines[I];
  if constexpr (r.arguments == host::ArgumentKind::kMolecularWeights) {
    (lib.*r.molecular_weights)(nullptr, nullptr, h.rprops, &h.nspec, nullptr, &h.ipptr, nullptr);
  } else if constexpr (r.arguments == host::ArgumentKind::kMeanMolecularWeight) {
    (lib.*r.mean_molecular_weight)(h.rvars, &h.nspec, h.rprops, nullptr, &h.ixptr, &h.ipptr,
                                   &h.iflag);
  } else {
    (lib.*r.mixture)(h.rvars, &h.nspec, h.rprops, nullptr, h.ivptr, &h.ipptr, nullptr);
  }
}

// Routine I's name as the benchmarks print it: less the "KT38IF_" prefix.
template <std::size_t I>
constexpr const char* short_name() {
  return host::kRoutines[I].name + sizeof "KT38IF_" - 1;
}

// The floors.  Constants written out, as a host would inline them: an
// evaluation of its own, on purpose independent of the library's tables.
inline double floor_cp1(double t) {
  return ((-1.168e-8 * t + 2.679e-5) * t + -0.01356) * t + 31.15;
}
inline double floor_cp2(double t) {
  return ((-1.065e-8 * t + 1.745e-5) * t + -3.68e-6) * t + 28.106;
}

inline void floor_pumolwts(HostState& h) {
  double* out = h.rprops + (h.ipptr - 1);
  out[0] = 28.0;
  out[1] = 32.0;
}
inline void floor_puavmolw(HostState& h) {
  const double* x = h.rvars + (h.ixptr - 1);
  h.rprops[h.ipptr - 1] = x[0] * 28.0 + x[1] * 32.0;
  h.iflag = 1;
}
inline void floor_pugenthm(HostState& h) {
  const double t = h.rvars[h.ivptr[0] - 1];
  const double* x = h.rvars + (h.ivptr[2] - 1);
  const double sum = x[0] * floor_cp1(t) + x[1] * floor_cp2(t);
  h.rprops[h.ipptr - 1] = (sum * 0.001) * (t - 273.15);
}
inline void floor_pughcapmcv(HostState& h) {
  const double t = h.rvars[h.ivptr[0] - 1];
  const double* x = h.rvars + (h.ivptr[2] - 1);
  h.rprops[h.ipptr - 1] = (x[0] * floor_cp1(t) + x[1] * floor_cp2(t)) * 0.001;
}
inline void floor_pugvisc(HostState& h) {
  const double t = h.rvars[h.ivptr[0] - 1];
  const double* x = h.rvars + (h.ivptr[2] - 1);
  const double r = 1.0 / t;
  const double mu1 = system_pow(10.0, (r - 1.0 / 46.14) * 90.3);
  const double mu2 = system_pow(10.0, (r - 1.0 / 51.5) * 85.68);
  h.rprops[h.ipptr - 1] = (x[0] * mu1 + x[1] * mu2) * 0.001;
}

// Each routine's floor, by its exported name, in the order of the table: a
// routine added there needs its floor here.
struct Floor {
  const char* name;
  void (*evaluate)(HostState&);
};
inline constexpr Floor kFloors[] = {
    {"KT38IF_PUMOLWTS", floor_pumolwts}, {"KT38IF_PUAVMOLW", floor_puavmolw},
    {"KT38IF_PUGENTHM", floor_pugenthm}, {"KT38IF_PUGHCAPMCV", floor_pughcapmcv},
    {"KT38IF_PUGVISC", floor_pugvisc},
};

constexpr bool same_name(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; ++a, ++b) {
    if (*a != *b) {
      return false;
    }
  }
  return true;
}

constexpr bool floors_follow_the_table() {
  if (std::size(kFloors) != host::kRoutineCount) {
    return false;
  }
  for (std::size_t i = 0; i < host::kRoutineCount; ++i) {
    if (!same_name(kFloors[i].name, host::kRoutines[i].name)) {
      return false;
    }
  }
  return true;
}
static_assert(floors_follow_the_table(), "kFloors names the table's routines in its order");

template <std::size_t I>
void floor_of(HostState& h) {
  kFloors[I].evaluate(h);
}

}  // namespace kt38if::bench

#endif
