// The two per-species correlations.  Both are evaluated exactly in the order
// written here, so results do not depend on the compiler or the machine
// (the build keeps floating-point contraction off).
//
// Heat capacity: the cubic in nested form, innermost first.
// Viscosity: the reciprocal temperature is formed once by the caller and
// shared by all species; 1/B is rounded on its own, so that at T == B the
// exponent is exactly zero and the viscosity exactly 1 cP.  The power of ten
// is the library's own, correctly rounded, so that it too gives the same bits
// everywhere.
#ifndef KT38IF_SPECIES_CORRELATIONS_H
#define KT38IF_SPECIES_CORRELATIONS_H

#include "numeric/power_of_ten.h"
#include "species/tables.h"

namespace kt38if::species {

inline double heat_capacity_j_per_mol_k(int index, double temperature_k) noexcept {
  const HeatCapacityCoefficients& k = CPCOEF[index];
  double cp = k.d;
  cp = cp * temperature_k + k.c;
  cp = cp * temperature_k + k.b;
  cp = cp * temperature_k + k.a;
  return cp;
}

inline double viscosity_cp(int index, double reciprocal_temperature_per_k) noexcept {
  const ViscosityConstants& k = VISCOEF[index];
  const double reciprocal_b = 1.0 / k.b_k;
  const double exponent = (reciprocal_temperature_per_k - reciprocal_b) * k.a;
  return numeric::power_of_ten(exponent);
}

}  // namespace kt38if::species

#endif
