// The mixture routines read their arguments alike: the result position,
// the species count and the same state: the temperature at IVPTR(1)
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
// having read no real, when a position it needs names no element.
inline bool read_mixture_state(const double* rvars, const std::int64_t* ivptr, int species,
                               MixtureState& state) noexcept {
  const Position temperature_position = ivptr[0];
  if (!names_element(rvars, temperature_position)) {
    return false;
  }
  const double* fractions = nullptr;
  if (species > 0) {
    const Position fraction_position = ivptr[2];
    if (!names_run(rvars, fraction_position, species)) {
      return false;
    }
    fractions = element(rvars, fraction_position);
  }
  state.temperature_k = *element(rvars, temperature_position);
  for_each_species(species, [&](int i) { state.mole_fraction[i] = fractions[i]; });
  return true;
}

// With no species, the heat-capacity and viscosity routines store 0 without
// reading the state; the enthalpy routine still reads the temperature.
enum class WithoutSpecies { kReadNothing, kReadTemperature };

// What a mixture routine works on.  `result` is null when a position the call
// uses names no element: the call then stores nothing.
struct MixtureCall {
  double* result;
  int species;
  MixtureState state;
};

// Reads the integers first (NSPEC, IPPTR, IVPTR), then the reals.
inline MixtureCall read_mixture_call(const double* rvars, const std::int64_t* nspec, double* rprops,
                                     const std::int64_t* ivptr, const std::int64_t* ipptr,
                                     WithoutSpecies without_species) noexcept {
  MixtureCall call;  // the state is filled only as far as the call reads it
  call.result = nullptr;
  call.species = species_in_use(*nspec);
  const Position result_position = *ipptr;
  if (!names_element(rprops, result_position)) {
    return call;
  }
  const bool reads_state = call.species > 0 || without_species == WithoutSpecies::kReadTemperature;
  if (reads_state && !read_mixture_state(rvars, ivptr, call.species, call.state)) {
    return call;
  }
  call.result = element(rprops, result_position);
  return call;
}

}  // namespace kt38if::boundary

#endif
