// NSPEC comes from the host unchecked.  Zero or less means no species; a count
// above the species the library holds is clamped so that nothing is read past
// the species tables or past the host's run of mole fractions.
#ifndef KT38IF_BOUNDARY_SPECIES_COUNT_H
#define KT38IF_BOUNDARY_SPECIES_COUNT_H

#include <cstdint>
#include <type_traits>
#include <utility>

#include "species/tables.h"

namespace kt38if::boundary {

// The number of species a call uses, as a type: each routine is compiled once
// for each count, with the count a constant, so that its position checks and
// its sums are straight-line code and the count is formed once.
template <int Species>
using SpeciesCount = std::integral_constant<int, Species>;

// Species runs over 0 .. kSpeciesCount: the first count that nspec does not
// pass is the one in use, so that each test is on nspec itself.  The code
// for every species the library holds comes first: hosts pass that count.
template <typename Body, int... Species>
[[gnu::always_inline]] constexpr void with_species_of(
    std::int64_t nspec, Body& body, std::integer_sequence<int, Species...> /*counts*/) {
  static_cast<void>((((__builtin_expect(static_cast<long>(nspec <= Species), 0) != 0 ||
                       Species == species::kSpeciesCount)
                          ? (body(SpeciesCount<Species>{}), true)
                          : false) ||
                     ...));
}

// Calls body(SpeciesCount<n>{}), n the species the call uses: 0 for nspec
// of 0 or less, nspec up to kSpeciesCount, kSpeciesCount above it.
template <typename Body>
[[gnu::always_inline]] constexpr void with_species_in_use(std::int64_t nspec, Body&& body) {
  with_species_of(nspec, body, std::make_integer_sequence<int, species::kSpeciesCount + 1>());
}

// Calls body(i) for the species indices 0 .. species - 1, written out for
// every index the tables hold: each species index is then a constant, and
// the compiler folds the table lookups into straight-line code.
template <typename Body, int... Index>
constexpr void for_each_species_of(int species, Body& body,
                                   std::integer_sequence<int, Index...> /*indices*/) {
  static_cast<void>(((Index < species ? (body(Index), true) : false) && ...));
}

template <typename Body>
constexpr void for_each_species(int species, Body&& body) {
  for_each_species_of(species, body, std::make_integer_sequence<int, species::kSpeciesCount>());
}

}  // namespace kt38if::boundary

#endif
