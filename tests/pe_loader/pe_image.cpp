/*
 * Loads an ARM64 PE32+ DLL into this process and finds its exports by name. The constructor checks
 * the headers and the section bounds in the file's bytes, then creates the mapping, copies the
 * pieces in, applies the base relocations and sets the page protections last, since relocating
 * writes to pages that may end up read-only. Header fields are read at file offsets, relocations
 * and exports at RVAs in the mapped image. The constructor leaves the image pointer and the export
 * directory's range for the later lookups, and both stages report refusals as PeLoadError.
 */
#include "pe_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mapped_bytes.h"

namespace kt38if::pe {
namespace {

constexpr std::uint16_t kMachineArm64 = 0xAA64;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
// Positions in the optional header's array of data directories, 8 bytes apiece from offset 112:
// the import directory, 1, is at 120.
constexpr std::size_t kExportDirectory = 0;
constexpr std::size_t kImportDirectory = 1;
constexpr std::size_t kBaseRelocationDirectory = 5;
constexpr std::size_t kDelayImportDirectory = 13;
// Padding entries fill a block up to a multiple of 4 bytes and change no address.
constexpr std::uint16_t kRelocationPadding = 0;  // IMAGE_REL_BASED_ABSOLUTE
constexpr std::uint16_t kRelocationDir64 = 10;
constexpr std::uint32_t kSectionExecute = 0x20000000;
constexpr std::uint32_t kSectionRead = 0x40000000;
constexpr std::uint32_t kSectionWrite = 0x80000000;

// The constructor fills this by position, so the field order must match its reads. In the file the
// virtual size (offset 8) comes before the address (offset 12).
struct Section {
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
  std::uint32_t characteristics;
};

// A size of 0 stands for a directory that is absent.
struct DataDirectory {
  std::uint32_t rva;
  std::uint32_t size;
};

using Bytes = test::MappedBytes<PeLoadError>;

// Translates section flags to mmap's: 0x60000020 gives PROT_READ | PROT_EXEC. A section with none
// of the three access flags becomes inaccessible, PROT_NONE.
int protection_of(const Section& section, const std::string& path) {
  const bool execute = (section.characteristics & kSectionExecute) != 0;
  const bool write = (section.characteristics & kSectionWrite) != 0;
  if (execute && write) {
    throw PeLoadError(path + ": a section is both writable and executable");
  }
  int protection = PROT_NONE;
  if ((section.characteristics & kSectionRead) != 0) {
    protection |= PROT_READ;
  }
  if (write) {
    protection |= PROT_WRITE;
  }
  if (execute) {
    protection |= PROT_EXEC;
  }
  return protection;
}

}  // namespace

PeImage::PeImage(const std::string& path) : path_(path) {
  const std::vector<unsigned char> file = test::read_whole_file<PeLoadError>(path);
  const Bytes in_file(file.data(), file.size(), path_, "the file");

  // The size is tested first, so an empty or one-byte file is refused before its first two bytes
  // are looked at.
  if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') {
    throw PeLoadError(path + ": not a PE file (no MZ header)");
  }
  const std::size_t pe_offset = in_file.read<std::uint32_t>(0x3C);
  if (in_file.read<std::uint32_t>(pe_offset) != 0x00004550U) {  // "PE\0\0"
    throw PeLoadError(path + ": not a PE file (no PE signature)");
  }
  // The COFF header follows the 4-byte signature; its size field for the optional header, at
  // offset 16, later locates the section table.
  const std::size_t coff = pe_offset + 4;
  const auto machine = in_file.read<std::uint16_t>(coff);
  if (machine != kMachineArm64) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", machine);
    throw PeLoadError(path + ": machine 0x" + hex + ", not ARM64 (0xAA64)");
  }
  const auto section_count = in_file.read<std::uint16_t>(coff + 2);
  const auto optional_size = in_file.read<std::uint16_t>(coff + 16);
  const std::size_t optional = coff + kCoffHeaderSize;
  // The offsets below hold for PE32+ only: a PE32 header has a 32-bit image base, which shifts the
  // directories.
  if (in_file.read<std::uint16_t>(optional) != kOptionalMagicPe32Plus) {
    throw PeLoadError(path + ": not a PE32+ image");
  }
  preferred_base_ = in_file.read<std::uint64_t>(optional + 24);
  const auto section_alignment = in_file.read<std::uint32_t>(optional + 32);
  image_size_ = in_file.read<std::uint32_t>(optional + 56);
  const auto headers_size = in_file.read<std::uint32_t>(optional + 60);
  const auto directory_count = in_file.read<std::uint32_t>(optional + 108);
  // An entry must be within both the declared count and the header's declared size. A size of 240
  // has room for 16 entries, as 112 + 8 * 16 = 240; anything beyond reads as absent.
  auto directory = [&](std::size_t index) {
    if (index >= directory_count || 112 + 8 * (index + 1) > optional_size) {
      return DataDirectory{0, 0};
    }
    return DataDirectory{in_file.read<std::uint32_t>(optional + 112 + 8 * index),
                         in_file.read<std::uint32_t>(optional + 116 + 8 * index)};
  };
  // Nothing here fills in import addresses, so code calling through them would jump to unresolved
  // values.
  if (directory(kImportDirectory).size != 0 || directory(kDelayImportDirectory).size != 0) {
    throw PeLoadError(path + ": the DLL imports from other DLLs");
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Protection applies to whole pages, so two sections sharing one could not differ in access.
  // With 16 KiB pages, 4 KiB alignment is refused and 64 KiB accepted. Refusing 0 also keeps the
  // later remainder by section_alignment defined.
  if (section_alignment == 0 || section_alignment % page != 0) {
    throw PeLoadError(path + ": sections aligned to " + std::to_string(section_alignment) +
                      " bytes, not to this system's pages");
  }
  // These bytes are copied from the file into the image, so they must fit in both.
  if (headers_size > image_size_ || headers_size > file.size()) {
    throw PeLoadError(path + ": headers larger than the image or the file");
  }

  std::vector<Section> sections;
  const std::size_t table = optional + optional_size;
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = table + i * kSectionHeaderSize;
    const Section section{in_file.read<std::uint32_t>(at + 12), in_file.read<std::uint32_t>(at + 8),
                          in_file.read<std::uint32_t>(at + 16),
                          in_file.read<std::uint32_t>(at + 20),
                          in_file.read<std::uint32_t>(at + 36)};
    const std::string where = path + ": section " + std::to_string(i + 1);
    // The sum is taken in 64 bits: in 32, an offset of 0xFFFFFF00 plus a size of 0x200 would wrap
    // to 0x100 and pass.
    if (static_cast<std::uint64_t>(section.raw_offset) + section.raw_size > file.size()) {
      throw PeLoadError(where + " lies outside the file");
    }
    // Either size may be the larger: raw data is padded to the file's alignment, and a section can
    // need more memory than the file supplies.
    const std::uint32_t extent = std::max(section.virtual_size, section.raw_size);
    // A section starting below headers_size would overwrite the headers when copied.
    if (section.virtual_address < headers_size ||
        section.virtual_address % section_alignment != 0 ||
        static_cast<std::uint64_t>(section.virtual_address) + extent > image_size_) {
      throw PeLoadError(where + " lies outside the image");
    }
    sections.push_back(section);
  }

  // If a later step throws, ~PeImage does not run, but mapping_ is still destroyed as a completed
  // member.
  mapping_.emplace(path, image_size_, preferred_base_, 0);
  image_ = mapping_->data();
  unsigned char* const image = image_;
  // The headers must stay the first piece, because the protection loop picks them out by index 0.
  std::vector<test::ImagePiece> pieces = {
      {"the headers", 0, 0, headers_size, headers_size, PROT_READ}};
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    // The copied length stops at the virtual size: raw 0x400 with virtual 0x234 copies 0x234
    // bytes. A virtual size of 0 means that the raw size counts instead.
    pieces.push_back(
        {"section " + std::to_string(i + 1), section.virtual_address, section.raw_offset,
         std::min(section.raw_size,
                  section.virtual_size == 0 ? section.raw_size : section.virtual_size),
         std::max(section.virtual_size, section.raw_size), protection_of(section, path)});
  }
  for (const test::ImagePiece& piece : pieces) {
    mapping_->copy(file, piece);
  }
  const Bytes in_image(image, image_size_, path_, "the image");

  // Unsigned arithmetic makes this work in both directions. With a preferred base of 0x180000000
  // and an actual one of 0x100000000 the difference wraps, and adding it turns 0x180001000 into
  // 0x100001000.
  const std::uint64_t delta = base() - preferred_base_;
  const DataDirectory relocations = directory(kBaseRelocationDirectory);
  // Without a relocation directory both values are 0 and the loop below does not run.
  in_image.check(relocations.rva, relocations.size);
  for (std::size_t block = relocations.rva; block < relocations.rva + relocations.size;) {
    const auto page_rva = in_image.read<std::uint32_t>(block);
    const auto block_size = in_image.read<std::uint32_t>(block + 4);
    // The size includes the 8-byte block header and is what moves the loop on, so 0 would never
    // end it; an odd size would split a 2-byte entry.
    if (block_size < 8 || block_size % 2 != 0) {
      throw PeLoadError(path + ": a base relocation block of " + std::to_string(block_size) +
                        " bytes");
    }
    for (std::size_t entry = block + 8; entry < block + block_size; entry += 2) {
      const auto value = in_image.read<std::uint16_t>(entry);
      // The top 4 bits are the type and the low 12 the offset in the page: 0xA010 in page 0x3000
      // is type 10 at 0x3010.
      const auto type = static_cast<std::uint16_t>(value >> 12);
      const std::size_t target = page_rva + (value & 0x0FFFU);
      if (type == kRelocationPadding) {
        continue;
      }
      if (type != kRelocationDir64) {
        throw PeLoadError(path + ": base relocation of type " + std::to_string(type));
      }
      // The read goes through in_image before the same eight bytes are written back. memcpy is
      // used because the target need not be 8-byte aligned.
      auto address = in_image.read<std::uint64_t>(target);
      address += delta;
      std::memcpy(image + target, &address, sizeof address);
      ++relocations_;
    }
    block += block_size;
  }

  const DataDirectory exports = directory(kExportDirectory);
  in_image.check(exports.rva, exports.size);
  export_rva_ = exports.rva;
  export_size_ = exports.size;

  // The headers to their pages, each section to its alignment.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    mapping_->protect(pieces[i], i == 0 ? page : section_alignment);
  }
}

PeImage::~PeImage() = default;

// Looks a name up in three steps: its position in the name table selects an ordinal, which indexes
// the function table, which holds the RVA. The comparison is exact, including case, and the name
// must not be null.
void* PeImage::export_address(const char* name) const {
  const Bytes in_image(image_, image_size_, path_, "the image");
  if (export_size_ == 0) {
    throw PeLoadError(path_ + ": no export table");
  }
  const auto function_count = in_image.read<std::uint32_t>(export_rva_ + 20);
  const auto name_count = in_image.read<std::uint32_t>(export_rva_ + 24);
  const auto functions = in_image.read<std::uint32_t>(export_rva_ + 28);
  const auto names = in_image.read<std::uint32_t>(export_rva_ + 32);
  const auto ordinals = in_image.read<std::uint32_t>(export_rva_ + 36);
  for (std::size_t i = 0; i < name_count; ++i) {
    const auto name_rva = in_image.read<std::uint32_t>(names + 4 * i);
    if (in_image.c_string(name_rva) != name) {
      continue;
    }
    // Ordinals are 2 bytes each, while names and functions are 4-byte RVAs. The value is a plain
    // index, without the directory's ordinal base.
    const auto index = in_image.read<std::uint16_t>(ordinals + 2 * i);
    if (index >= function_count) {
      throw PeLoadError(path_ + ": " + name + " has an ordinal past the export table");
    }
    const auto rva = in_image.read<std::uint32_t>(functions + 4 * index);
    // An RVA inside the export directory points to a forwarder's text, not to code, so returning
    // it would have the caller execute a string.
    if (rva >= export_rva_ && rva < export_rva_ + export_size_) {
      throw PeLoadError(path_ + ": " + name + " is forwarded to another DLL");
    }
    // Four bytes is one AArch64 instruction, the least that an exported routine can occupy.
    in_image.check(rva, 4);
    return image_ + rva;
  }
  throw PeLoadError(path_ + ": no export " + name);
}

}  // namespace kt38if::pe
