// The two per-species correlations.  Both are evaluated exactly in the order
// written here, so results do not depend on the compiler or the machine
// (the build keeps floating-point contraction off).
//
// Heat capacity: the cubic in nested form, innermost first.
// Viscosity: the reciprocal temperature is formed once by the caller and
// shared by all species; 1/B is rounded on its own, so that at T == B the
// exponent is exactly zero and the viscosity exactly 1 cP.  The caller raises
// 10 to the exponents with the library's own correctly rounded power of ten,
// for all species at once.
#ifndef KT38IF_SPECIES_CORRELATIONS_H
#define KT38IF_SPECIES_CORRELATIONS_H

#include "species/tables.h"

namespace kt38if::species {

// Real is double, or a vector of doubles for the Python package's array
// loops, which then evaluate lane by lane in the same order.
template <typename Real>
inline Real heat_capacity_j_per_mol_k(int index, Real temperature_k) noexcept {
  const HeatCapacityCoefficients& k = CPCOEF[index];
  Real cp = k.d * temperature_k + k.c;
  cp = cp * temperature_k + k.b;
  cp = cp * temperature_k + k.a;
  return cp;
}

// The exponent of species `index`'s viscosity, 10^exponent cP.
template <typename Real>
inline Real viscosity_exponent(int index, Real reciprocal_temperature_per_k) noexcept {
  const ViscosityConstants& k = VISCOEF[index];
  const double reciprocal_b = 1.0 / k.b_k;
  return (reciprocal_temperature_per_k - reciprocal_b) * k.a;
}

}  // namespace kt38if::species

#endif
