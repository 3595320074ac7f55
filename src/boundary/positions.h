// Host arrays are addressed by 1-based, 64-bit positions that arrive by
// address.  A position is never narrowed: the element lies position - 1 reals
// after the first one, whatever the size of the array.
#ifndef KT38IF_BOUNDARY_POSITIONS_H
#define KT38IF_BOUNDARY_POSITIONS_H

#include <cstdint>

namespace kt38if::boundary {

using Position = std::int64_t;

// Positions below 1 name no element; a call that would use one stores nothing.
constexpr bool names_element(Position position) noexcept { return position >= 1; }

// Only for positions that name an element: position - 1 cannot overflow then.
template <typename Real>
constexpr Real* element(Real* first, Position position) noexcept {
  return first + (position - 1);
}

}  // namespace kt38if::boundary

#endif
