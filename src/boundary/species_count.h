// NSPEC comes from the host unchecked.  Zero or less means no species; a count
// above the species the library holds is clamped so that nothing is read past
// the species tables or past the host's run of mole fractions.
#ifndef KT38IF_BOUNDARY_SPECIES_COUNT_H
#define KT38IF_BOUNDARY_SPECIES_COUNT_H

#include <cstdint>

#include "species/tables.h"

namespace kt38if::boundary {

constexpr int species_in_use(std::int64_t nspec) noexcept {
  if (nspec <= 0) {
    return 0;
  }
  return nspec < species::kSpeciesCount ? static_cast<int>(nspec) : species::kSpeciesCount;
}

}  // namespace kt38if::boundary

#endif
