// Maps an ARM64 Windows DLL into an aarch64 Linux process so that the tests
// can call its own code: the sections at an address other than the file's
// preferred base, its base relocations applied, and its routines resolved by
// name from its export table.  Windows' ARM64 calling convention is the
// standard AArch64 one but for x18, which the DLL must not write (checked in
// its file), so plain function pointers call it.
//
// Only DLLs that need nothing are mapped: one with imports, for another
// machine, or with a section that lies outside the file is refused.  A test
// tool, shipped in no package.
#ifndef KT38IF_TESTS_PE_LOADER_PE_IMAGE_H
#define KT38IF_TESTS_PE_LOADER_PE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "image_mapping.h"

namespace kt38if::pe {

// The message names the file and what is wrong with it.
class PeLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PeImage {
 public:
  // Reads PATH through one descriptor and maps it; throws PeLoadError.
  explicit PeImage(const std::string& path);
  ~PeImage();
  PeImage(const PeImage&) = delete;
  PeImage& operator=(const PeImage&) = delete;

  // The address of the exported NAME; throws PeLoadError if there is none.
  [[nodiscard]] void* export_address(const char* name) const;

  [[nodiscard]] std::uintptr_t base() const noexcept {
    return reinterpret_cast<std::uintptr_t>(image_);
  }
  [[nodiscard]] std::uint64_t preferred_base() const noexcept { return preferred_base_; }
  [[nodiscard]] std::size_t relocations_applied() const noexcept { return relocations_; }

 private:
  std::string path_;
  std::optional<test::ImageMapping<PeLoadError>> mapping_;
  unsigned char* image_ = nullptr;
  std::size_t image_size_ = 0;
  std::uint64_t preferred_base_ = 0;
  std::uint32_t export_rva_ = 0;
  std::uint32_t export_size_ = 0;
  std::size_t relocations_ = 0;
};

}  // namespace kt38if::pe

#endif
