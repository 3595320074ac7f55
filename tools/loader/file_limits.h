// The limits every check of a library file keeps, the same on every
// platform: what a check reads and how long it takes stay bounded whatever
// the file claims.  The library itself is a few hundred kilobytes.
#ifndef KT38IF_TOOLS_LOADER_FILE_LIMITS_H
#define KT38IF_TOOLS_LOADER_FILE_LIMITS_H

#include <cstdint>

namespace kt38if::host {

// A larger file is refused before anything in it is read.
inline constexpr std::uint64_t kLargestLibraryFile = std::uint64_t{64} << 20;
// The most symbols, exported names or notes a check looks at, over the whole
// file: one symbol or export table, and the notes of every note segment
// together, so that the reads stay bounded however many tables it claims.
inline constexpr std::uint64_t kMostTableEntries = std::uint64_t{1} << 16;

// Whether [offset, offset + length) lies inside a file of `size` bytes,
// without computing offset + length, which may wrap.
constexpr bool within(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

}  // namespace kt38if::host

#endif
