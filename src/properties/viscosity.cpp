// Mixture viscosity (properties/viscosity_sum.h).
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "numeric/power_of_ten.h"
#include "properties/viscosity_sum.h"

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
  const auto raise_pair = [](double y1, double y2, double* power1, double* power2) {
    numeric::power_of_ten_pair(y1, y2, power1, power2);
  };
  *call.result = properties::viscosity_pa_s(call.state.temperature_k, call.state.mole_fraction,
                                            call.species, raise_pair);
}
