// Bounded reads of one open file through its descriptor (its handle on
// Windows), with a small window kept so that reading a table entry by entry
// costs few system calls.  Memory stays at one window whatever the file.
// Reads that alternate between two places (a table and the names it points
// at) go through two readers, so that neither refills the other's window.
#ifndef KT38IF_TOOLS_LOADER_FILE_READER_H
#define KT38IF_TOOLS_LOADER_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kt38if::host {

class FileReader {
 public:
  // For a table read entry by entry.
  static constexpr std::size_t kTableWindowBytes = std::size_t{64} << 10;
  // For short reads scattered over the file: each miss costs one window.
  static constexpr std::size_t kScatteredWindowBytes = std::size_t{4} << 10;

  // native: a descriptor (an int) or a HANDLE, as an intptr_t.
  FileReader(std::intptr_t native, std::uint64_t size,
             std::size_t window_bytes = kTableWindowBytes);

  // Another reader of the same file, with its own window.
  [[nodiscard]] FileReader with_window(std::size_t window_bytes) const {
    return {native_, size_, window_bytes};
  }

  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }

  // Copies `length` bytes at `offset`; false when they do not all lie in
  // the file or cannot be read.
  bool read(std::uint64_t offset, void* out, std::size_t length);

  template <typename T>
  bool read(std::uint64_t offset, T* value) {
    return read(offset, static_cast<void*>(value), sizeof(T));
  }

 private:
  bool fill(std::uint64_t offset);

  std::intptr_t native_;
  std::uint64_t size_;
  std::vector<unsigned char> window_;
  std::uint64_t window_start_ = 0;
  std::size_t window_length_ = 0;
};

}  // namespace kt38if::host

#endif
