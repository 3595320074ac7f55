// Molar enthalpy measured from 273.15 K: the mixture heat capacity at T times
// the distance of T from 273.15 K, not the integral of the heat capacity.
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

namespace {
constexpr double kReferenceTemperatureK = 273.15;
}

extern "C" void KT38IF_PUGENTHM(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                                const void* /*unused7*/) {
  const int species = species_in_use(*nspec);
  const Position result_position = *ipptr;
  MixtureState state;
  if (!names_element(result_position) || !read_mixture_state(rvars, ivptr, species, state)) {
    return;
  }
  const double sum_j_per_mol_k = kt38if::properties::heat_capacity_sum_j_per_mol_k(state, species);
  const double enthalpy_kj_per_mol =
      (sum_j_per_mol_k * 0.001) * (state.temperature_k - kReferenceTemperatureK);
  *element(rprops, result_position) = enthalpy_kj_per_mol;
}
