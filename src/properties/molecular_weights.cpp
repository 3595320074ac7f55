// The species molecular weights.
#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "kt38if.h"
#include "species/tables.h"

using kt38if::boundary::all_well_inside;
using kt38if::boundary::element;
using kt38if::boundary::for_each_species;
using kt38if::boundary::likely;
using kt38if::boundary::names_run;
using kt38if::boundary::Position;
using kt38if::boundary::PositionIn;
using kt38if::boundary::with_species_in_use;
using kt38if::species::MOLWT;

namespace kt38if::routines {

// A call whose result position is not well inside its array
// (boundary/positions.h), checked exactly, out of line: the quick path then
// runs straight through and reaches it by a jump.
template <int Species>
[[gnu::cold, gnu::noinline]] void store_weights_if_named(double* rprops,
                                                         Position result_position) noexcept {
  if (names_run(rprops, result_position, Species)) {
    double* results = element(rprops, result_position);
    for_each_species(Species, [&](int i) { results[i] = MOLWT[i]; });
  }
}

}  // namespace kt38if::routines

extern "C" void KT38IF_PUMOLWTS(const void* /*unused1*/, const void* /*unused2*/, double* rprops,
                                const int64_t* nspec, const void* /*unused5*/, const int64_t* ipptr,
                                const void* /*unused7*/) {
  with_species_in_use(
      *nspec, [&](auto species) __attribute__((always_inline)) {
        if constexpr (species > 0) {
          const Position result_position = *ipptr;
          if (likely(all_well_inside(PositionIn<double>{rprops, result_position}))) {
            double* results = element(rprops, result_position);
            for_each_species(species, [&](int i) { results[i] = MOLWT[i]; });
          } else {
            kt38if::routines::store_weights_if_named<species>(rprops, result_position);
          }
        }
      });
}
