// Molar heat capacity of the mixture: species values as the correlation gives
// them, weighted by mole fraction, with no gas constant subtracted.
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "properties/heat_capacity_sum.h"

namespace {

// With no species the sum is 0 and the state is never touched.
struct HeatCapacity {
  template <typename Species>
  double operator()(const kt38if::boundary::MixtureState& state, Species species) const noexcept {
    using namespace kt38if::properties;
    return molar_heat_capacity_kj_per_mol_k(heat_capacity_sum_j_per_mol_k(state, species));
  }
};

}  // namespace

extern "C" void KT38IF_PUGHCAPMCV(const double* rvars, const int64_t* nspec, double* rprops,
                                  const void* /*unused4*/, const int64_t* ivptr,
                                  const int64_t* ipptr, const void* /*unused7*/) {
  using kt38if::boundary::WithoutSpecies;
  kt38if::boundary::evaluate_mixture_call<WithoutSpecies::kReadNothing>(rvars, nspec, rprops, ivptr,
                                                                        ipptr, HeatCapacity{});
}
