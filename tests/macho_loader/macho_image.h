// Maps a macOS dylib into a Linux process of the same processor (x86-64
// natively, arm64 as an aarch64 Linux program under qemu-aarch64) so that the
// tests can call its own code: the segments at an address other than the
// file's preferred one, its rebases applied, and its routines resolved by
// name from its export trie.  macOS's calling conventions for the routines'
// arguments (seven addresses, no variable arguments) are those of Linux on
// both processors, so plain function pointers call them.
//
// Only what can be mapped faithfully without dyld is mapped: a dylib that
// binds symbols, needs a library other than libSystem (whose code it must
// then not call, as it binds nothing), has fixups this loader does not apply,
// initialisers or thread-local data, or a segment outside the file is
// refused.  A test tool, shipped in no package.
#ifndef KT38IF_TESTS_MACHO_LOADER_MACHO_IMAGE_H
#define KT38IF_TESTS_MACHO_LOADER_MACHO_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "image_mapping.h"

namespace kt38if::macho {

// The message names the file and what is wrong with it.
class MachOLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MachOImage {
 public:
  // Reads PATH through one descriptor and maps it; throws MachOLoadError.
  explicit MachOImage(const std::string& path);
  ~MachOImage();
  MachOImage(const MachOImage&) = delete;
  MachOImage& operator=(const MachOImage&) = delete;

  // The address of the exported NAME, as the trie spells it (with the
  // leading underscore of C names); throws MachOLoadError if there is none.
  [[nodiscard]] void* export_address(const std::string& name) const;

  // Where the Mach header was mapped, and where the file would have it.
  [[nodiscard]] std::uintptr_t base() const noexcept {
    return reinterpret_cast<std::uintptr_t>(image_) + header_offset_;
  }
  [[nodiscard]] std::uint64_t preferred_base() const noexcept { return preferred_base_; }
  [[nodiscard]] std::size_t image_size() const noexcept { return image_size_; }
  [[nodiscard]] std::size_t rebases_applied() const noexcept { return rebases_; }

 private:
  std::string path_;
  std::optional<test::ImageMapping<MachOLoadError>> mapping_;
  unsigned char* image_ = nullptr;
  std::size_t image_size_ = 0;
  std::size_t header_offset_ = 0;
  std::uint64_t preferred_base_ = 0;
  std::size_t export_offset_ = 0;
  std::size_t export_size_ = 0;
  std::size_t rebases_ = 0;
};

}  // namespace kt38if::macho

#endif
