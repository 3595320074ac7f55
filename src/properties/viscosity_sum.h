// Mixture viscosity: the plain mole-fraction-weighted sum of the species
// viscosities, converted from centipoise to Pa*s.  Real is double, or a
// vector of doubles for the Python package's array loops, which evaluate lane
// by lane in the same order; raise_pair(y1, y2, &p1, &p2) is the library's
// power of ten for both species at once, in the same form.
#ifndef KT38IF_PROPERTIES_VISCOSITY_SUM_H
#define KT38IF_PROPERTIES_VISCOSITY_SUM_H

#include "boundary/species_count.h"
#include "species/correlations.h"
#include "species/tables.h"

namespace kt38if::properties {

template <typename Real, typename RaisePair>
inline Real viscosity_pa_s(Real temperature_k, const Real* mole_fraction, int species,
                           RaisePair raise_pair) noexcept {
  const Real reciprocal_temperature_per_k = 1.0 / temperature_k;
  // Both species' powers at once; with one species the second lane repeats
  // the first and goes unused.
  static_assert(species::kSpeciesCount == 2);
  Real exponent[species::kSpeciesCount] = {};
  boundary::for_each_species(species, [&](int i) {
    exponent[i] = species::viscosity_exponent(i, reciprocal_temperature_per_k);
  });
  if (species == 1) {
    exponent[1] = exponent[0];
  }
  Real viscosity_cp[species::kSpeciesCount] = {};
  raise_pair(exponent[0], exponent[1], &viscosity_cp[0], &viscosity_cp[1]);
  Real sum_cp{};
  boundary::for_each_species(species, [&](int i) { sum_cp += mole_fraction[i] * viscosity_cp[i]; });
  return sum_cp * 0.001;
}

}  // namespace kt38if::properties

#endif
