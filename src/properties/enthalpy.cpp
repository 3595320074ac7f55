// Molar enthalpy measured from 273.15 K (properties/heat_capacity_sum.h).
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "properties/heat_capacity_sum.h"

extern "C" void KT38IF_PUGENTHM(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                                const void* /*unused7*/) {
  using namespace kt38if;
  boundary::evaluate_mixture_call<boundary::WithoutSpecies::kReadTemperature>(
      rvars, nspec, rprops, ivptr, ipptr, [](const boundary::MixtureState& state, auto species) {
        return properties::molar_enthalpy_kj_per_mol(
            properties::heat_capacity_sum_j_per_mol_k(state, species), state.temperature_k);
      });
}
