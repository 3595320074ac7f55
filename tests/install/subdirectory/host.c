/* Calls the viscosity routine of the library built as a subdirectory. */
#include <stdio.h>

#include "kt38if.h"

int main(void) {
  const double rvars[4] = {300.0, 0.0, 0.79, 0.21};
  const int64_t nspec = 2;
  const int64_t ivptr[3] = {1, 2, 3};
  const int64_t ipptr = 1;
  double rprops[1] = {0.0};
  KT38IF_PUGVISC(rvars, &nspec, rprops, NULL, ivptr, &ipptr, NULL);
  printf("%.17g\n", rprops[0]);
  return rprops[0] == 2.6232594634871354e-05 ? 0 : 1;
}
