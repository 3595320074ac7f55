// Mixture viscosity: the plain mole-fraction-weighted sum of the species
// viscosities, converted from centipoise to Pa*s.
#include "boundary/mixture_state.h"
#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "kt38if.h"
#include "species/correlations.h"

using kt38if::boundary::element;
using kt38if::boundary::for_each_species;
using kt38if::boundary::MixtureState;
using kt38if::boundary::names_element;
using kt38if::boundary::Position;
using kt38if::boundary::read_mixture_state;
using kt38if::boundary::species_in_use;

extern "C" void KT38IF_PUGVISC(const double* rvars, const int64_t* nspec, double* rprops,
                               const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                               const void* /*unused7*/) {
  const int species = species_in_use(*nspec);
  const Position result_position = *ipptr;
  if (!names_element(result_position)) {
    return;
  }
  if (species == 0) {
    *element(rprops, result_position) = 0.0;
    return;
  }
  MixtureState state;
  if (!read_mixture_state(rvars, ivptr, species, state)) {
    return;
  }
  const double reciprocal_temperature_per_k = 1.0 / state.temperature_k;
  double sum_cp = 0.0;
  for_each_species(species, [&](int i) {
    sum_cp +=
        state.mole_fraction[i] * kt38if::species::viscosity_cp(i, reciprocal_temperature_per_k);
  });
  const double viscosity_pa_s = sum_cp * 0.001;
  *element(rprops, result_position) = viscosity_pa_s;
}
