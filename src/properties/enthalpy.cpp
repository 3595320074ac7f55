// Molar enthalpy measured from 273.15 K (properties/heat_capacity_sum.h).
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "properties/heat_capacity_sum.h"

namespace {

struct Enthalpy {
  template <typename Species>
  double operator()(const kt38if::boundary::MixtureState& state, Species species) const noexcept {
    using namespace kt38if::properties;
    return molar_enthalpy_kj_per_mol(heat_capacity_sum_j_per_mol_k(state, species),
                                     state.temperature_k);
  }
};

}  // namespace

extern "C" void KT38IF_PUGENTHM(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                                const void* /*unused7*/) {
  using kt38if::boundary::WithoutSpecies;
  kt38if::boundary::evaluate_mixture_call<WithoutSpecies::kReadTemperature>(
      rvars, nspec, rprops, ivptr, ipptr, Enthalpy{});
}
