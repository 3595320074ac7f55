// The mapped-image core of both test loaders (tests/pe_loader,
// tests/macho_loader): anonymous memory for the whole image, never at the
// file's preferred address (so that the relocations are always applied),
// the file's pieces (sections, segments) copied into it, and each piece
// given its protection once the relocations are done, the instruction cache
// cleared for code.  Each loader reads its own format and says where each
// piece goes; every failure throws the loader's own Error, naming the file.
#ifndef KT38IF_TESTS_SUPPORT_IMAGE_MAPPING_H
#define KT38IF_TESTS_SUPPORT_IMAGE_MAPPING_H

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kt38if::test {

// A piece of the file and its place in the image.
struct ImagePiece {
  std::string name;
  std::uint64_t image_offset;  // from the image's start
  std::uint64_t file_offset;
  std::uint64_t file_size;    // the bytes copied; the rest of the piece is zeros
  std::uint64_t memory_size;  // the bytes protected, rounded up to pages
  int protection;             // PROT_*
};

inline std::size_t system_page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

template <typename Error>
class ImageMapping {
 public:
  // SIZE bytes, read-write, whose byte HEADER_OFFSET is not at PREFERRED:
  // on the rare chance that the kernel gives that address, a second
  // mapping is taken.
  ImageMapping(const std::string& path, std::size_t size, std::uint64_t preferred,
               std::size_t header_offset)
      : path_(path), size_(size) {
    void* mapped = map(size);
    if (mapped != MAP_FAILED &&
        reinterpret_cast<std::uintptr_t>(mapped) + header_offset == preferred) {
      void* other = map(size);
      ::munmap(mapped, size);
      mapped = other;
    }
    if (mapped == MAP_FAILED) {
      throw Error(path + ": cannot map " + std::to_string(size) + " bytes");
    }
    data_ = static_cast<unsigned char*>(mapped);
  }
  ~ImageMapping() { ::munmap(data_, size_); }
  ImageMapping(const ImageMapping&) = delete;
  ImageMapping& operator=(const ImageMapping&) = delete;

  [[nodiscard]] unsigned char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  // The piece's bytes from FILE, at its place; the loader has checked that
  // both lie inside the file and the image.
  void copy(const std::vector<unsigned char>& file, const ImagePiece& piece) const {
    if (piece.file_offset > file.size() || piece.file_size > file.size() - piece.file_offset ||
        piece.image_offset > size_ || piece.file_size > size_ - piece.image_offset) {
      throw Error(path_ + ": " + piece.name + " lies outside the file or the image");
    }
    std::memcpy(data_ + piece.image_offset, file.data() + piece.file_offset,
                static_cast<std::size_t>(piece.file_size));
  }

  // The piece's protection, over its memory rounded up to ALIGNMENT (a
  // multiple of this system's page) and cut at the image's end.
  void protect(const ImagePiece& piece, std::size_t alignment) const {
    unsigned char* start = data_ + piece.image_offset;
    if ((piece.protection & PROT_EXEC) != 0) {
      __builtin___clear_cache(reinterpret_cast<char*>(start),
                              reinterpret_cast<char*>(start + piece.memory_size));
    }
    const std::size_t length =
        static_cast<std::size_t>((piece.memory_size + alignment - 1) / alignment * alignment);
    if (::mprotect(start, std::min<std::size_t>(length, size_ - piece.image_offset),
                   piece.protection) != 0) {
      throw Error(path_ + ": cannot protect " + piece.name);
    }
  }

 private:
  static void* map(std::size_t size) {
    return ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }

  std::string path_;
  unsigned char* data_ = nullptr;
  std::size_t size_;
};

}  // namespace kt38if::test

#endif
