// Every routine of the table on one state, laid out as a typical host does:
// RVARS = (T, unused, x1, x2) with IVPTR = (1, 2, 3) and IXPTR = 3, each
// result at position 1 of its own RPROPS.  For the tests and benchmarks that
// call every routine.
#ifndef KT38IF_TESTS_SUPPORT_ALL_ROUTINES_H
#define KT38IF_TESTS_SUPPORT_ALL_ROUTINES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library_loader.h"

namespace kt38if::test {

// How many reals a routine of this kind stores: the molecular weights, one
// per species of the two.
constexpr std::size_t results_of(host::ArgumentKind kind) {
  return kind == host::ArgumentKind::kMolecularWeights ? 2 : 1;
}

constexpr std::size_t all_results_count() {
  std::size_t count = 0;
  for (const host::Routine& r : host::kRoutines) {
    count += results_of(r.arguments);
  }
  return count;
}

// Where a mixture routine's result stands in AllResults::values.
constexpr std::size_t result_index(kt38if_mixture_fn host::EntryPoints::*routine) {
  std::size_t index = 0;
  for (const host::Routine& r : host::kRoutines) {
    if (r.mixture == routine) {
      return index;
    }
    index += results_of(r.arguments);
  }
  return index;  // past the end: no such routine
}

struct AllResults {
  // In the table's order: KT38IF_PUMOLWTS's two reals, then one real each.
  double values[all_results_count()];

  [[nodiscard]] double molecular_weight_g_per_mol(std::size_t species) const {
    return values[species];
  }
  [[nodiscard]] double mean_molecular_weight_g_per_mol() const { return values[2]; }
  [[nodiscard]] double of(kt38if_mixture_fn host::EntryPoints::*routine) const {
    return values[result_index(routine)];
  }
};

static_assert(host::kRoutines[0].arguments == host::ArgumentKind::kMolecularWeights &&
              host::kRoutines[1].arguments == host::ArgumentKind::kMeanMolecularWeight);

// The same bits in every result.
inline bool operator==(const AllResults& a, const AllResults& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool operator!=(const AllResults& a, const AllResults& b) { return !(a == b); }

// rvars: the host's state array, (T, unused, x1, x2); only read.
inline AllResults call_all_routines(const host::EntryPoints& lib, const double* rvars) {
  const std::int64_t nspec = 2;
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ixptr = 3;
  const std::int64_t ipptr = 1;
  std::int64_t iflag = 0;
  AllResults results{};
  double* result = results.values;
  for (const host::Routine& r : host::kRoutines) {
    switch (r.arguments) {
      case host::ArgumentKind::kMolecularWeights:
        (lib.*r.molecular_weights)(nullptr, nullptr, result, &nspec, nullptr, &ipptr, nullptr);
        break;
      case host::ArgumentKind::kMeanMolecularWeight:
        (lib.*r.mean_molecular_weight)(rvars, &nspec, result, nullptr, &ixptr, &ipptr, &iflag);
        break;
      case host::ArgumentKind::kMixture:
        (lib.*r.mixture)(rvars, &nspec, result, nullptr, ivptr, &ipptr, nullptr);
        break;
    }
    result += results_of(r.arguments);
  }
  return results;
}

inline AllResults call_all_routines(const host::EntryPoints& lib, double temperature_k, double x1,
                                    double x2) {
  const double rvars[4] = {temperature_k, 0.0, x1, x2};
  return call_all_routines(lib, rvars);
}

}  // namespace kt38if::test

#endif
