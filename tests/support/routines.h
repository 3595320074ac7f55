// The routines as a host sees them: resolved by exported name from the
// library file beside the test program, plus the typical host call of each
// with guarded arrays around it.
#ifndef KT38IF_TESTS_SUPPORT_ROUTINES_H
#define KT38IF_TESTS_SUPPORT_ROUTINES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "library_loader.h"

namespace kt38if::test {

const host::EntryPoints& routines();

struct MixtureRoutine {
  const char* name;
  kt38if_mixture_fn host::EntryPoints::*entry;
  [[nodiscard]] kt38if_mixture_fn get() const { return routines().*entry; }
};

inline void PrintTo(const MixtureRoutine& routine, std::ostream* out) { *out << routine.name; }

// The routine at `entry`, named as the table names it, less the prefix.
constexpr MixtureRoutine mixture_routine(kt38if_mixture_fn host::EntryPoints::*entry) {
  for (const host::Routine& r : host::kRoutines) {
    if (r.mixture == entry) {
      return {r.name + sizeof "KT38IF_" - 1, entry};
    }
  }
  return {"(not in the routine table)", entry};
}

inline constexpr MixtureRoutine kEnthalpy = mixture_routine(&host::EntryPoints::pugenthm);
inline constexpr MixtureRoutine kHeatCapacity = mixture_routine(&host::EntryPoints::pughcapmcv);
inline constexpr MixtureRoutine kViscosity = mixture_routine(&host::EntryPoints::pugvisc);

// Every mixture routine of the table, in its order.
constexpr std::array<MixtureRoutine, host::count_of(host::ArgumentKind::kMixture)>
all_mixture_routines() {
  std::array<MixtureRoutine, host::count_of(host::ArgumentKind::kMixture)> all{};
  std::size_t next = 0;
  for (const host::Routine& r : host::kRoutines) {
    if (r.arguments == host::ArgumentKind::kMixture) {
      all[next++] = mixture_routine(r.mixture);
    }
  }
  return all;
}
inline constexpr auto kMixtureRoutines = all_mixture_routines();

// A mixture routine's expected result for one state, for tables of cases.
struct MixtureCase {
  double temperature_k;
  double x1;
  double x2;
  double expected;
};

inline void PrintTo(const MixtureCase& c, std::ostream* out) {
  *out << c.temperature_k << " K, x = (" << c.x1 << ", " << c.x2 << ")";
}

// RVARS = (T, never read, x1, x2), IVPTR = (1, 2, 3), result at position 2 of
// RPROPS.  Adds a test failure if the call changed anything but the result
// element, or wrote its seventh argument.
double call_mixture(const MixtureRoutine& routine, double temperature_k, double x1, double x2,
                    std::int64_t nspec = 2);

// RVARS = (x1, x2) at IXPTR = 2, result at position 3; adds a test failure if
// anything else changed or IFLAG is not 1.
double call_mean_molecular_weight(double x1, double x2, std::int64_t nspec = 2);

}  // namespace kt38if::test

#endif
