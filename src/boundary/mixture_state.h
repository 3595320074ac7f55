// The mixture routines read their arguments alike: the result position,
// the species count and the same state: the temperature at IVPTR(1)
// and a run of mole fractions from IVPTR(3) on.  IVPTR(2) is never read.
#ifndef KT38IF_BOUNDARY_MIXTURE_STATE_H
#define KT38IF_BOUNDARY_MIXTURE_STATE_H

#include <cstdint>

#include "boundary/positions.h"
#include "boundary/species_count.h"
#include "species/tables.h"

namespace kt38if::boundary {

struct MixtureState {
  double temperature_k;
  double mole_fraction[species::kSpeciesCount];
};

// With no species, the heat-capacity and viscosity routines store 0 without
// reading the state; the enthalpy routine still reads the temperature.
enum class WithoutSpecies { kReadNothing, kReadTemperature };

// Reads the state at positions that name its elements.
template <int Species, bool kReadsTemperature>
inline MixtureState state_at(const double* rvars, Position temperature_position,
                             Position fraction_position) noexcept {
  MixtureState state;  // filled only as far as the call reads it
  if constexpr (kReadsTemperature) {
    state.temperature_k = *element(rvars, temperature_position);
  }
  const double* fractions = element(rvars, fraction_position);
  for_each_species(Species, [&](int i) { state.mole_fraction[i] = fractions[i]; });
  return state;
}

// True when the positions of a call name their elements, checked exactly,
// the result's first: for a call whose positions are not all well inside
// their arrays (positions.h).
template <int Species, bool kReadsTemperature>
inline bool mixture_positions_named(const double* rvars, const double* rprops,
                                    Position result_position, Position temperature_position,
                                    Position fraction_position) noexcept {
  return names_element(rprops, result_position) &&
         (!kReadsTemperature || names_element(rvars, temperature_position)) &&
         (Species == 0 || names_run(rvars, fraction_position, Species));
}

// A mixture routine's call: reads the integers first (NSPEC, IPPTR, IVPTR),
// then the reals, and stores evaluate(state, SpeciesCount<n>{}) at IPPTR
// unless a position the call uses names no element: it then stores nothing.
// With no species and kReadNothing, IVPTR is not read, and evaluate is given
// a state never filled and must not read it.
template <WithoutSpecies kWithoutSpecies, typename Evaluate>
[[gnu::always_inline]] inline void evaluate_mixture_call(const double* rvars,
                                                         const std::int64_t* nspec, double* rprops,
                                                         const std::int64_t* ivptr,
                                                         const std::int64_t* ipptr,
                                                         Evaluate evaluate) noexcept {
  static_assert(species::kSpeciesCount <= kWellInsideRun);
  with_species_in_use(
      *nspec, [&](auto species) __attribute__((always_inline)) {
        constexpr bool kReadsTemperature =
            species > 0 || kWithoutSpecies == WithoutSpecies::kReadTemperature;
        // The positions the call does not use stand at 1.
        const Position result_position = *ipptr;
        const Position temperature_position = kReadsTemperature ? ivptr[0] : 1;
        const Position fraction_position = species > 0 ? ivptr[2] : 1;
        bool well_inside = false;
        if constexpr (kReadsTemperature) {
          well_inside = all_well_inside(PositionIn<double>{rprops, result_position},
                                        PositionIn<double>{rvars, temperature_position},
                                        PositionIn<double>{rvars, fraction_position});
        } else {
          well_inside = all_well_inside(PositionIn<double>{rprops, result_position});
        }
        if (likely(well_inside ||
                   mixture_positions_named<species, kReadsTemperature>(
                       rvars, rprops, result_position, temperature_position, fraction_position))) {
          *element(rprops, result_position) = evaluate(
              state_at<species, kReadsTemperature>(rvars, temperature_position, fraction_position),
              species);
        }
      });
}

}  // namespace kt38if::boundary

#endif
