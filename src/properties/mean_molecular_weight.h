// The mole-fraction-weighted mean of the species molecular weights, g/mol.
// Real is double, or a vector of doubles for the Python package's array
// loops, which evaluate lane by lane in the same order.
#ifndef KT38IF_PROPERTIES_MEAN_MOLECULAR_WEIGHT_H
#define KT38IF_PROPERTIES_MEAN_MOLECULAR_WEIGHT_H

#include "boundary/species_count.h"
#include "species/tables.h"

namespace kt38if::properties {

template <typename Real>
inline Real mean_molecular_weight_g_per_mol(const Real* mole_fraction, int species) noexcept {
  Real mean_g_per_mol{};
  boundary::for_each_species(
      species, [&](int i) { mean_g_per_mol += mole_fraction[i] * species::MOLWT[i]; });
  return mean_g_per_mol;
}

}  // namespace kt38if::properties

#endif
