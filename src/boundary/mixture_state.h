// The three mixture routines read their arguments alike: the result position,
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

// Reads the temperature and the first Species mole fractions.  Returns false,
// having read no real, when a position it needs names no element.  Both
// positions are checked against one bound of RVARS.
template <int Species>
inline bool read_mixture_state(const double* rvars, const std::int64_t* ivptr,
                               MixtureState& state) noexcept {
  const ArrayRoom<double> room(rvars);
  const Position temperature_position = ivptr[0];
  if (!room.names_run(temperature_position, 1)) {
    return false;
  }
  const double* fractions = nullptr;
  if constexpr (Species > 0) {
    const Position fraction_position = ivptr[2];
    if (!room.names_run(fraction_position, Species)) {
      return false;
    }
    fractions = element(rvars, fraction_position);
  }
  state.temperature_k = *element(rvars, temperature_position);
  for_each_species(Species, [&](int i) { state.mole_fraction[i] = fractions[i]; });
  return true;
}

// With no species, the heat-capacity and viscosity routines store 0 without
// reading the state; the enthalpy routine still reads the temperature.
enum class WithoutSpecies { kReadNothing, kReadTemperature };

// A mixture routine's call: reads the integers first (NSPEC, IPPTR, IVPTR),
// then the reals, and stores evaluate(state, SpeciesCount<n>{}) at IPPTR
// unless a position the call uses names no element: it then stores nothing.
// With no species and kReadNothing, evaluate is given a state never filled
// and must not read it.
template <WithoutSpecies kWithoutSpecies, typename Evaluate>
inline void evaluate_mixture_call(const double* rvars, const std::int64_t* nspec, double* rprops,
                                  const std::int64_t* ivptr, const std::int64_t* ipptr,
                                  Evaluate evaluate) noexcept {
  with_species_in_use(*nspec, [&](auto species) {
    const Position result_position = *ipptr;
    if (!names_element(rprops, result_position)) {
      return;
    }
    MixtureState state;  // filled only as far as the call reads it
    if constexpr (species > 0 || kWithoutSpecies == WithoutSpecies::kReadTemperature) {
      if (!read_mixture_state<species>(rvars, ivptr, state)) {
        return;
      }
    }
    *element(rprops, result_position) = evaluate(state, species);
  });
}

}  // namespace kt38if::boundary

#endif
