// Bounded reads of a library file's bytes, read once into memory
// (read_file_bytes): the checks read these bytes, and the loader loads these
// same bytes, so that nothing written to the file after they were read
// reaches what is checked or what runs.
#ifndef KT38IF_TOOLS_LOADER_FILE_READER_H
#define KT38IF_TOOLS_LOADER_FILE_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "file_limits.h"

namespace kt38if::host {

// The first `size` bytes of the open file (a descriptor, or a HANDLE as an
// intptr_t), read from its start; false when the file ends before them (cut
// while it is read) or a read fails.  Never waits on a file that stops
// growing: a read that returns nothing ends it.
bool read_file_bytes(std::intptr_t native, std::uint64_t size, std::vector<unsigned char>& bytes);

// A view of a file's bytes that copies out only what lies inside them.
class FileReader {
 public:
  FileReader(const unsigned char* bytes, std::uint64_t size) : bytes_(bytes), size_(size) {}

  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }

  // Copies `length` bytes at `offset`; false when they do not all lie in
  // the file.
  bool read(std::uint64_t offset, void* out, std::size_t length) const {
    if (!within(size_, offset, length)) {
      return false;
    }
    if (length > 0) {
      std::memcpy(out, bytes_ + offset, length);
    }
    return true;
  }

  template <typename T>
  bool read(std::uint64_t offset, T* value) const {
    return read(offset, static_cast<void*>(value), sizeof(T));
  }

 private:
  const unsigned char* bytes_;
  std::uint64_t size_;
};

}  // namespace kt38if::host

#endif
