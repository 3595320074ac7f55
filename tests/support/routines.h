// The five routines as a host sees them: resolved by exported name from the
// library file beside the test program, plus the typical host call of each
// with guarded arrays around it.
#ifndef KT38IF_TESTS_SUPPORT_ROUTINES_H
#define KT38IF_TESTS_SUPPORT_ROUTINES_H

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

inline constexpr MixtureRoutine kEnthalpy{"PUGENTHM", &host::EntryPoints::pugenthm};
inline constexpr MixtureRoutine kHeatCapacity{"PUGHCAPMCV", &host::EntryPoints::pughcapmcv};
inline constexpr MixtureRoutine kViscosity{"PUGVISC", &host::EntryPoints::pugvisc};
inline constexpr MixtureRoutine kMixtureRoutines[] = {kEnthalpy, kHeatCapacity, kViscosity};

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
