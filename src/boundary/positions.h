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

// An array's room before the end of the address space, found once however
// many positions are checked against it.  A run fits when offset + count <=
// R, the reals that lie wholly between `first` and the end: floor((2^N -
// first) / size) for N-bit addresses.  A call checks it with one compare: any
// offset below R / 2 leaves room for a run of two after it.  The rest, only
// positions past the middle of the room, are decided exactly.
template <typename Real>
class ArrayRoom {
 public:
  // 2^N - first is 0 - first in N bits, except at first == 0, where this
  // makes the room 0 and leaves that array to the exact check.
  explicit ArrayRoom(const Real* first) noexcept
      : first_byte_(reinterpret_cast<std::uintptr_t>(first)),  // NOLINT
        half_room_((std::uintptr_t{0} - first_byte_) / (2 * sizeof(Real))) {}

  // True when positions position .. position + count - 1 all name elements
  // of the array; count is 1 or more.
  [[nodiscard]] bool names_run(Position position, int count) const noexcept {
    // Reals between the first element and the run; a position below 1 gives
    // 2^63 or more here, which no bound below reaches.
    const std::uint64_t offset = static_cast<std::uint64_t>(position) - 1U;
    // offset < floor(R / 2), so floor(R / 2) >= 1 and offset + 2 <= R.
    return (count <= 2 && offset < half_room_) || names_run_exactly(offset, count);
  }

 private:
  // Out of line: only positions that name nothing, or name an element near
  // the end of the address space, come here.
  [[nodiscard]] __attribute__((cold, noinline)) bool names_run_exactly(std::uint64_t offset,
                                                                       int count) const noexcept {
    // At address 0 the whole address space lies before the end.
    constexpr std::uint64_t kWholeSpace = std::uint64_t{UINTPTR_MAX / sizeof(Real)} + 1U;
    const std::uint64_t room =
        first_byte_ == 0 ? kWholeSpace : (std::uintptr_t{0} - first_byte_) / sizeof(Real);
    const auto run = static_cast<std::uint64_t>(count);
    return room >= run && offset <= room - run;
  }

  std::uintptr_t first_byte_;
  std::uint64_t half_room_;
};

// For one run of an array; ArrayRoom where one array has several.
template <typename Real>
inline bool names_run(const Real* first, Position position, int count) noexcept {
  return ArrayRoom<Real>(first).names_run(position, count);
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
