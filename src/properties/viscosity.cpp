// Mixture viscosity: the plain mole-fraction-weighted sum of the species
// viscosities, converted from centipoise to Pa*s.
#include "boundary/mixture_state.h"
#include "boundary/species_count.h"
#include "kt38if.h"
#include "numeric/power_of_ten.h"
#include "species/correlations.h"
#include "species/tables.h"

extern "C" void KT38IF_PUGVISC(const double* rvars, const int64_t* nspec, double* rprops,
                               const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                               const void* /*unused7*/) {
  using namespace kt38if;
  const boundary::MixtureCall call = boundary::read_mixture_call(
      rvars, nspec, rprops, ivptr, ipptr, boundary::WithoutSpecies::kReadNothing);
  if (call.result == nullptr) {
    return;
  }
  if (call.species == 0) {
    *call.result = 0.0;
    return;
  }
  const double reciprocal_temperature_per_k = 1.0 / call.state.temperature_k;
  // Both species' powers at once; with one species the second lane repeats
  // the first and goes unused.
  static_assert(species::kSpeciesCount == 2);
  double exponent[species::kSpeciesCount] = {};
  boundary::for_each_species(call.species, [&](int i) {
    exponent[i] = species::viscosity_exponent(i, reciprocal_temperature_per_k);
  });
  if (call.species == 1) {
    exponent[1] = exponent[0];
  }
  double viscosity_cp[species::kSpeciesCount] = {};
  numeric::power_of_ten_pair(exponent[0], exponent[1], &viscosity_cp[0], &viscosity_cp[1]);
  double sum_cp = 0.0;
  boundary::for_each_species(
      call.species, [&](int i) { sum_cp += call.state.mole_fraction[i] * viscosity_cp[i]; });
  *call.result = sum_cp * 0.001;
}
