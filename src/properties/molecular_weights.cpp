// Species molecular weights and the mole-fraction-weighted mean.
#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "kt38if.h"
#include "properties/mean_molecular_weight.h"
#include "species/tables.h"

using kt38if::boundary::all_well_inside;
using kt38if::boundary::element;
using kt38if::boundary::for_each_species;
using kt38if::boundary::likely;
using kt38if::boundary::names_element;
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

extern "C" void KT38IF_PUAVMOLW(const double* rvars, const int64_t* nspec, double* rprops,
                                const void* /*unused4*/, const int64_t* ixptr, const int64_t* ipptr,
                                int64_t* iflag) {
  with_species_in_use(
      *nspec, [&](auto species) __attribute__((always_inline)) {
        const Position result_position = *ipptr;
        // With no species IXPTR is never read and no fraction is needed.
        const Position fraction_position = species > 0 ? *ixptr : 1;
        bool well_inside = false;
        if constexpr (species > 0) {
          well_inside = all_well_inside(PositionIn<double>{rprops, result_position},
                                        PositionIn<double>{rvars, fraction_position});
        } else {
          well_inside = all_well_inside(PositionIn<double>{rprops, result_position});
        }
        // The exact checks inline: a call out of line would keep the flag's
        // address in a saved register on every call.
        if (likely(well_inside ||
                   (names_element(rprops, result_position) &&
                    (species == 0 || names_run(rvars, fraction_position, species))))) {
          *element(rprops, result_position) = kt38if::properties::mean_molecular_weight_g_per_mol(
              element(rvars, fraction_position), species);
        }
      });
  // The host may test the flag after any call, so it is set even when nothing
  // was stored.
  *iflag = 1;
}
