// Molar enthalpy measured from 273.15 K (properties/heat_capacity_sum.h).
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "properties/heat_capacity_sum.h"

extern "C" void KT38IF_PUGENTHM(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                                const void* /*unused7*/) {
  using namespace kt38if;
  const boundary::MixtureCall call = boundary::read_mixture_call(
      rvars, nspec, rprops, ivptr, ipptr, boundary::WithoutSpecies::kReadTemperature);
  if (call.result == nullptr) {
    return;
  }
  const double sum_j_per_mol_k =
      properties::heat_capacity_sum_j_per_mol_k(call.state, call.species);
  *call.result = properties::molar_enthalpy_kj_per_mol(sum_j_per_mol_k, call.state.temperature_k);
}
