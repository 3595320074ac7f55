// The three mixture routines read the same state: the temperature at IVPTR(1)
// and a run of mole fractions from IVPTR(3) on.  IVPTR(2) is never read.
#ifndef KT38IF_BOUNDARY_MIXTURE_STATE_H
#define KT38IF_BOUNDARY_MIXTURE_STATE_H

#include <cstdint>

#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "species/tables.h"

namespace kt38if::boundary {

struct MixtureState {
  double temperature_k;
  double mole_fraction[species::kSpeciesCount];
};

// Reads the temperature and the first `species` mole fractions.  Returns false,
// having read no real, when a position it needs is below 1.
inline bool read_mixture_state(const double* rvars, const std::int64_t* ivptr, int species,
                               MixtureState& state) noexcept {
  const Position temperature_position = ivptr[0];
  if (!names_element(temperature_position)) {
    return false;
  }
  const double* fractions = nullptr;
  if (species > 0) {
    const Position fraction_position = ivptr[2];
    if (!names_element(fraction_position)) {
      return false;
    }
    fractions = element(rvars, fraction_position);
  }
  state.temperature_k = *element(rvars, temperature_position);
  for_each_species(species, [&](int i) { state.mole_fraction[i] = fractions[i]; });
  return true;
}

}  // namespace kt38if::boundary

#endif
