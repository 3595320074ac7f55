/* A C host that links the library and calls it through the public header:
 * viscosity and mean molecular weight of air at 300 K, the state laid out as
 * hosts usually do.  Exits non-zero on a wrong value.  The one C host of the
 * suite: the build's, the installed tree's (find_package and pkg-config),
 * the add_subdirectory project's and the Debian packages' all build this
 * file. */
#include <stdint.h>
#include <stdio.h>

#include "kt38if.h"

int main(void) {
  /* RVARS: temperature, an element the routines never read, two fractions. */
  const double rvars[4] = {300.0, -1.0, 0.79, 0.21};
  const int64_t nspec = 2;
  const int64_t ivptr[3] = {1, 2, 3};
  const int64_t ixptr = 3;
  const int64_t viscosity_position = 1;
  const int64_t mean_position = 2;
  double rprops[2] = {0.0, 0.0};
  int64_t iflag = 0;

  KT38IF_PUGVISC(rvars, &nspec, rprops, NULL, ivptr, &viscosity_position, NULL);
  KT38IF_PUAVMOLW(rvars, &nspec, rprops, NULL, &ixptr, &mean_position, &iflag);

  /* Pa*s and g/mol, to the last bit, computed outside the library (Python,
   * IEEE doubles). */
  if (rprops[0] != 2.6232594634871354e-05 || rprops[1] != 28.84 || iflag != 1) {
    fprintf(stderr, "c_host: got mu = %.17g, M = %.17g, IFLAG = %lld\n", rprops[0], rprops[1],
            (long long)iflag);
    return 1;
  }
  printf("c_host: mu = %.6e Pa*s, M = %.4f g/mol\n", rprops[0], rprops[1]);
  return 0;
}
