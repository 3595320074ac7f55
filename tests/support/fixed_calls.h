// The fixed set of calls behind the same-bits digest: the states, the bits
// a result counts with, and the digest of a run of results.  The library's
// routines and the Python package's vector loop are held to one digest.
#ifndef KT38IF_TESTS_SUPPORT_FIXED_CALLS_H
#define KT38IF_TESTS_SUPPORT_FIXED_CALLS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "routine_list.h"

namespace kt38if::test {

// What every platform prints for the fixed calls, and over how many
// results: written once, in src/routines.json's same_bits.
inline constexpr std::uint64_t kExpectedDigest = KT38IF_SAME_BITS_DIGEST;
inline constexpr std::size_t kExpectedResults = KT38IF_SAME_BITS_RESULTS;

struct State {
  double temperature_k;
  double x1;
  double x2;
};

// Built from IEEE multiplications and integer steps only, so that every
// platform forms the same states without asking its own math library.
std::vector<State> fixed_states();

// A NaN's sign and payload are the processor's: every NaN counts as the one
// quiet NaN 0x7ff8000000000000.
std::uint64_t canonical_bits(double value);

// FNV-1a over the results' bytes, least significant byte first.
std::uint64_t digest(const std::vector<std::uint64_t>& results);

}  // namespace kt38if::test

#endif
