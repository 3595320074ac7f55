// The mole-fraction-weighted sum of species heat capacities, J/(mol*K), shared
// by the enthalpy and heat-capacity routines so that both see the same S.
#ifndef KT38IF_PROPERTIES_HEAT_CAPACITY_SUM_H
#define KT38IF_PROPERTIES_HEAT_CAPACITY_SUM_H

#include "boundary/mixture_state.h"
#include "boundary/species_count.h"
#include "species/correlations.h"

namespace kt38if::properties {

inline double heat_capacity_sum_j_per_mol_k(const boundary::MixtureState& state,
                                            int species) noexcept {
  double sum = 0.0;
  boundary::for_each_species(species, [&](int i) {
    sum += state.mole_fraction[i] * species::heat_capacity_j_per_mol_k(i, state.temperature_k);
  });
  return sum;
}

}  // namespace kt38if::properties

#endif
