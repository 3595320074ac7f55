// Host arrays are addressed by 1-based, 64-bit positions that arrive by
// address.  A position is never narrowed: the element lies position - 1 reals
// after the first one, whatever the size of the array.
//
// A position names an element only if it is at least 1 and the element lies
// wholly below the end of the address space.  Past that end, first +
// (position - 1) would wrap round to some other address, often a valid
// element of the same array, so the call would write a result it was never
// asked for.  The test is on the address itself, so it holds alike where
// addresses have 64 bits and where they have 32 (wasm32): no array can reach
// past the end, so no position that passes it can be one a host meant.
#ifndef KT38IF_BOUNDARY_POSITIONS_H
#define KT38IF_BOUNDARY_POSITIONS_H

#include <cstdint>

namespace kt38if::boundary {

using Position = std::int64_t;

// True when positions position .. position + count - 1 all name elements of
// an array whose first element is at `first`; count is 1 or more.  Exact:
// the run fits when offset + count <= R, the reals that lie wholly between
// `first` and the end, floor((2^N - first) / size) for N-bit addresses.
template <typename Real>
inline bool names_run(const Real* first, Position position, int count) noexcept {
  // Reals between the first element and the run; a position below 1 gives
  // 2^63 or more here, which no bound below reaches.
  const std::uint64_t offset = static_cast<std::uint64_t>(position) - 1U;
  const auto first_byte = reinterpret_cast<std::uintptr_t>(first);  // NOLINT
  // 2^N - first is 0 - first in N bits, except at first == 0, where the
  // whole address space lies before the end.
  constexpr std::uint64_t kWholeSpace = std::uint64_t{UINTPTR_MAX / sizeof(Real)} + 1U;
  const std::uint64_t room =
      first_byte == 0 ? kWholeSpace : (std::uintptr_t{0} - first_byte) / sizeof(Real);
  const auto run = static_cast<std::uint64_t>(count);
  return room >= run && offset <= room - run;
}

// A quick test for a whole call, with one branch: true only if every run of
// up to 2^(N-5) reals at these positions names elements, because each array
// starts below 2^(N-5) and each position's offset is below 2^(N-5).  Then
// the run's last byte lies below 2^(N-5) + 8 * 2^(N-5) + 8 * 2^(N-5) < 2^N.
// Ordinary arrays lie far below that on 64-bit machines (2^59); on wasm32
// arrays above 128 MiB take the exact path.  A call that fails it, every
// call with a position that names nothing among them, is decided by
// names_run.
constexpr int kAddressBits = static_cast<int>(sizeof(std::uintptr_t)) * 8;
constexpr std::uint64_t kWellInsideRun = std::uint64_t{1} << (kAddressBits - 5);

template <typename Real>
struct PositionIn {
  const Real* first;
  Position position;
};

template <typename... Real>
inline bool all_well_inside(PositionIn<Real>... positions) noexcept {
  static_assert(((sizeof(Real) == 8) && ...), "the bound above is for 8-byte reals");
  // An address or an offset of 2^(N-5) or more, a position below 1 among
  // them, sets bit N-5 of the or or a higher one: one compare.
  const auto addresses = (reinterpret_cast<std::uintptr_t>(positions.first) | ...);  // NOLINT
  const std::uint64_t offsets = ((static_cast<std::uint64_t>(positions.position) - 1U) | ...);
  return (std::uint64_t{addresses} | offsets) < kWellInsideRun;
}

// For the branch a call almost always takes: the quick test passed, or the
// exact one for a call that failed it.
constexpr bool likely(bool condition) noexcept {
  return __builtin_expect(static_cast<long>(condition), 1) != 0;
}

template <typename Real>
inline bool names_element(const Real* first, Position position) noexcept {
  return names_run(first, position, 1);
}

// Only for positions that name an element.  The offset is formed as the
// checks form it, so that a call keeps one value for both.
template <typename Real>
constexpr Real* element(Real* first, Position position) noexcept {
  return first + (static_cast<std::uint64_t>(position) - 1U);
}

}  // namespace kt38if::boundary

#endif
