// Mixture viscosity (properties/viscosity_sum.h).
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "numeric/power_of_ten.h"
#include "properties/viscosity_sum.h"

extern "C" void KT38IF_PUGVISC(const double* rvars, const int64_t* nspec, double* rprops,
                               const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                               const void* /*unused7*/) {
  using namespace kt38if;
  boundary::evaluate_mixture_call<boundary::WithoutSpecies::kReadNothing>(
      rvars, nspec, rprops, ivptr, ipptr, [](const boundary::MixtureState& state, auto species) {
        if constexpr (species == 0) {
          return 0.0;
        } else {
          const auto raise_pair = [](double y1, double y2, double* power1, double* power2) {
            numeric::power_of_ten_pair(y1, y2, power1, power2);
          };
          return properties::viscosity_pa_s(state.temperature_k, state.mole_fraction, species,
                                            raise_pair);
        }
      });
}
