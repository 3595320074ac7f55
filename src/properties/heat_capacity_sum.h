// The mole-fraction-weighted sum of species heat capacities, J/(mol*K), shared
// by the enthalpy and heat-capacity routines so that both see the same S, and
// the two results made from it.  Real is double, or a vector of doubles for
// the Python package's array loops, which evaluate lane by lane in the same
// order.
#ifndef KT38IF_PROPERTIES_HEAT_CAPACITY_SUM_H
#define KT38IF_PROPERTIES_HEAT_CAPACITY_SUM_H

#include "boundary/species_count.h"
#include "species/correlations.h"

namespace kt38if::properties {

// State: boundary::MixtureState, or its form with lanes (temperature_k and
// mole_fraction[] of one type).
template <typename State>
inline auto heat_capacity_sum_j_per_mol_k(const State& state, int species) noexcept {
  decltype(state.temperature_k) sum{};
  boundary::for_each_species(species, [&](int i) {
    sum += state.mole_fraction[i] * species::heat_capacity_j_per_mol_k(i, state.temperature_k);
  });
  return sum;
}

template <typename Real>
inline Real molar_heat_capacity_kj_per_mol_k(Real sum_j_per_mol_k) noexcept {
  return sum_j_per_mol_k * 0.001;
}

// Measured from 273.15 K: the heat capacity at T times the distance of T from
// 273.15 K, not the integral of the heat capacity.
inline constexpr double kReferenceTemperatureK = 273.15;

template <typename Real>
inline Real molar_enthalpy_kj_per_mol(Real sum_j_per_mol_k, Real temperature_k) noexcept {
  return (sum_j_per_mol_k * 0.001) * (temperature_k - kReferenceTemperatureK);
}

}  // namespace kt38if::properties

#endif
