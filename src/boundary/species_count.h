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

// The counts below the species the library holds, 0 .. kSpeciesCount - 1:
// the first count that nspec does not pass is the one in use, so that each
// test is on nspec itself.
template <typename Body, int... Species>
[[gnu::always_inline]] constexpr void with_fewer_species(
    std::int64_t nspec, Body& body, std::integer_sequence<int, Species...> /*counts*/) {
  static_cast<void>((((nspec <= Species || Species == species::kSpeciesCount - 1)
                          ? (body(SpeciesCount<Species>{}), true)
                          : false) ||
                     ...));
}

// Calls body(SpeciesCount<n>{}), n the species the call uses: 0 for nspec
// of 0 or less, nspec up to kSpeciesCount, kSpeciesCount above it.  Hosts
// pass every species the library holds, so that count is tested first and
// its call takes one compare and one branch not taken.
template <typename Body>
[[gnu::always_inline]] constexpr void with_species_in_use(std::int64_t nspec, Body&& body) {
  if (__builtin_expect(static_cast<long>(nspec >= species::kSpeciesCount), 1) != 0) {
    body(SpeciesCount<species::kSpeciesCount>{});
  } else {
    with_fewer_species(nspec, body, std::make_integer_sequence<int, species::kSpeciesCount>());
  }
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
