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
// an array whose first element is at `first`; count is 1 or more.
template <typename Real>
inline bool names_run(const Real* first, Position position, int count) noexcept {
  // Reals between the first element and the run; a position below 1 gives
  // 2^63 or more here, which no bound below reaches.
  const std::uint64_t offset = static_cast<std::uint64_t>(position) - 1U;
  // The run's last byte must not pass the address space's last byte:
  //   first + offset * size + count * size - 1 <= max.
  const auto first_byte = reinterpret_cast<std::uintptr_t>(first);  // NOLINT
  const std::uintptr_t bytes_after_first = UINTPTR_MAX - first_byte;
  const std::uintptr_t run_bytes_less_one = sizeof(Real) * static_cast<std::uintptr_t>(count) - 1;
  return bytes_after_first >= run_bytes_less_one &&
         offset <= (bytes_after_first - run_bytes_less_one) / sizeof(Real);
}

template <typename Real>
inline bool names_element(const Real* first, Position position) noexcept {
  return names_run(first, position, 1);
}

// Only for positions that name an element: position - 1 cannot overflow then.
template <typename Real>
constexpr Real* element(Real* first, Position position) noexcept {
  return first + (position - 1);
}

}  // namespace kt38if::boundary

#endif
