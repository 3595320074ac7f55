// Mixture viscosity (properties/viscosity_sum.h).
#include "boundary/mixture_state.h"
#include "kt38if.h"
#include "numeric/power_of_ten.h"
#include "properties/viscosity_sum.h"

namespace {

struct RaisePair {
  [[gnu::always_inline]] void operator()(double y1, double y2, double* power1,
                                         double* power2) const noexcept {
    kt38if::numeric::power_of_ten_pair(y1, y2, power1, power2);
  }
};

// The routine's arithmetic, inlined whole in each copy (the quick path's and
// the exact one's) as in a routine with one: both species' powers of ten
// with the library's own, for both at once.
struct Viscosity {
  template <typename Species>
  [[gnu::flatten]] double operator()(const kt38if::boundary::MixtureState& state,
                                     Species species) const noexcept {
    if constexpr (species == 0) {
      return 0.0;
    } else {
      return kt38if::properties::viscosity_pa_s(state.temperature_k, state.mole_fraction, species,
                                                RaisePair{});
    }
  }
};

}  // namespace

// Flattened: the arithmetic, the power of ten included, is inlined in the
// copy for each species count, as in a routine compiled once.
extern "C" void KT38IF_PUGVISC(const double* rvars, const int64_t* nspec, double* rprops,
                               const void* /*unused4*/, const int64_t* ivptr, const int64_t* ipptr,
                               const void* /*unused7*/) {
  using kt38if::boundary::WithoutSpecies;
  kt38if::boundary::evaluate_mixture_call<WithoutSpecies::kReadNothing>(rvars, nspec, rprops, ivptr,
                                                                        ipptr, Viscosity{});
}
