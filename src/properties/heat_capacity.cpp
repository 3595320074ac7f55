// Molar heat capacity of the mixture: species values as the correlation gives
// them, weighted by mole fraction, with no gas constant subtracted.
#include "boundary/mixture_state.h"
#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "kt38if.h"
#include "properties/heat_capacity_sum.h"

using kt38if::boundary::element;
using kt38if::boundary::MixtureState;
using kt38if::boundary::names_element;
using kt38if::boundary::Position;
using kt38if::boundary::read_mixture_state;
using kt38if::boundary::species_in_use;

extern "C" void KT38IF_PUGHCAPMCV(const double* rvars, const int64_t* nspec, double* rprops,
                                  const void* /*unused4*/, const int64_t* ivptr,
                                  const int64_t* ipptr, const void* /*unused7*/) {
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
  const double heat_capacity_kj_per_mol_k =
      kt38if::properties::heat_capacity_sum_j_per_mol_k(state, species) * 0.001;
  *element(rprops, result_position) = heat_capacity_kj_per_mol_k;
}
