#include "routines.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "host_array.h"
#include "library_search.h"

namespace kt38if::test {

// The library the build put beside the test program, named explicitly:
// never found by a search.
const host::EntryPoints& routines() {
  static const host::Library library(host::beside_program(KT38IF_LIBRARY_FILE_NAME));
  return library.entry_points();
}

double call_mixture(const MixtureRoutine& routine, double temperature_k, double x1, double x2,
                    std::int64_t nspec) {
  HostArray rvars(5);
  rvars.at(1) = temperature_k;
  rvars.at(3) = x1;
  rvars.at(4) = x2;
  HostArray rprops(3);
  // IVPTR(2) is never read: a value no position could be shows it.
  const std::int64_t ivptr[3] = {1, std::numeric_limits<std::int64_t>::min(), 3};
  const std::int64_t ipptr = 2;
  std::int64_t seventh = -7;
  const auto rvars_before = rvars.snapshot();
  const auto rprops_before = rprops.snapshot();

  routine.get()(rvars.data(), &nspec, rprops.data(), nullptr, ivptr, &ipptr, &seventh);

  EXPECT_EQ(rvars.changed_since(rvars_before), std::vector<std::int64_t>{}) << routine.name;
  EXPECT_EQ(rprops.changed_since(rprops_before), std::vector<std::int64_t>{2}) << routine.name;
  EXPECT_EQ(seventh, -7) << routine.name;
  return rprops.at(2);
}

double call_mean_molecular_weight(double x1, double x2, std::int64_t nspec) {
  HostArray rvars(4);
  rvars.at(2) = x1;
  rvars.at(3) = x2;
  HostArray rprops(4);
  const std::int64_t ixptr = 2;
  const std::int64_t ipptr = 3;
  std::int64_t iflag = -7;
  const auto rvars_before = rvars.snapshot();
  const auto rprops_before = rprops.snapshot();

  routines().puavmolw(rvars.data(), &nspec, rprops.data(), nullptr, &ixptr, &ipptr, &iflag);

  EXPECT_EQ(rvars.changed_since(rvars_before), std::vector<std::int64_t>{});
  EXPECT_EQ(rprops.changed_since(rprops_before), std::vector<std::int64_t>{3});
  EXPECT_EQ(iflag, 1);
  return rprops.at(3);
}

}  // namespace kt38if::test
