// Molar heat capacity of the mixture: species values as the correlation gives
// them, weighted by mole fraction, with no gas constant subtracted.
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "properties/heat_capacity_sum.h"

extern "C" void KT38IF_PUGHCAPMCV(const double* rvars, const int64_t* nspec, double* rprops,
                                  const void* /*unused4*/, const int64_t* ivptr,
                                  const int64_t* ipptr, const void* /*unused7*/) {
  using namespace kt38if;
  // With no species the sum is 0 and the state is never touched.
  boundary::evaluate_mixture_call<boundary::WithoutSpecies::kReadNothing>(
      rvars, nspec, rprops, ivptr, ipptr, [](const boundary::MixtureState& state, auto species) {
        return properties::molar_heat_capacity_kj_per_mol_k(
            properties::heat_capacity_sum_j_per_mol_k(state, species));
      });
}
