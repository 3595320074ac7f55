// All five routines on one state, laid out as a typical host does: RVARS =
// (T, unused, x1, x2) with IVPTR = (1, 2, 3) and IXPTR = 3, each result at
// position 1 of its own RPROPS.  For the tests and benchmarks that call
// every routine.
#ifndef KT38IF_TESTS_SUPPORT_ALL_FIVE_H
#define KT38IF_TESTS_SUPPORT_ALL_FIVE_H

#include <cstdint>
#include <cstring>

#include "library_loader.h"

namespace kt38if::test {

struct AllFive {
  double molecular_weight_g_per_mol[2];
  double mean_molecular_weight_g_per_mol;
  double enthalpy_kj_per_mol;
  double heat_capacity_kj_per_mol_k;
  double viscosity_pa_s;
};

// The same bits in every result.
inline bool operator==(const AllFive& a, const AllFive& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool operator!=(const AllFive& a, const AllFive& b) { return !(a == b); }

// rvars: the host's state array, (T, unused, x1, x2); only read.
inline AllFive call_all_five(const host::EntryPoints& lib, const double* rvars) {
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ixptr = 3;
  const std::int64_t ipptr = 1;
  std::int64_t iflag = 0;
  AllFive results{};
  lib.pumolwts(nullptr, nullptr, results.molecular_weight_g_per_mol, &nspec, nullptr, &ipptr,
               nullptr);
  lib.puavmolw(rvars, &nspec, &results.mean_molecular_weight_g_per_mol, nullptr, &ixptr, &ipptr,
               &iflag);
  lib.pugenthm(rvars, &nspec, &results.enthalpy_kj_per_mol, nullptr, ivptr, &ipptr, nullptr);
  lib.pughcapmcv(rvars, &nspec, &results.heat_capacity_kj_per_mol_k, nullptr, ivptr, &ipptr,
                 nullptr);
  lib.pugvisc(rvars, &nspec, &results.viscosity_pa_s, nullptr, ivptr, &ipptr, nullptr);
  return results;
}

inline AllFive call_all_five(const host::EntryPoints& lib, double temperature_k, double x1,
                             double x2) {
  const double rvars[4] = {temperature_k, 0.0, x1, x2};
  return call_all_five(lib, rvars);
}

}  // namespace kt38if::test

#endif
