// The checks of a PE library file's bytes (a DLL), through bounded reads.
// The loader builds them on Windows; the fuzzer anywhere (pe_format.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "file_checks.h"
#include "file_limits.h"
#include "pe_format.h"
#include "routine_table.h"

namespace kt38if::host {
namespace {

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint16_t kMachine = pe::kMachineArm64;
#elif defined(__x86_64__) || defined(_M_X64)
constexpr std::uint16_t kMachine = pe::kMachineAmd64;
#else
#error "the PE machine of this processor is not known"
#endif

// The most sections the system loader accepts in a file; every read
// looks its address up among them.
constexpr std::uint16_t kMostSections = 96;

// A PE file's headers and section table, with the sections' file parts
// inside the file.
class PeLayout {
 public:
  PeLayout(const FileReader& file, const std::string& path) : file_(file) {
    pe::DosHeader dos{};
    if (!file.read(0, &dos) || dos.magic != pe::kDosSignature || dos.nt_headers_offset < 0 ||
        !file.read(static_cast<std::uint64_t>(dos.nt_headers_offset), &nt_) ||
        nt_.signature != pe::kNtSignature) {
      throw LoadError("cannot load library " + path + ": not a PE file");
    }
    if (nt_.file.machine != kMachine || nt_.optional.magic != pe::kOptional64Magic) {
      throw LoadError("cannot load library " + path +
                      ": a PE file for another kind of processor (machine type)");
    }
    if (nt_.file.section_count > kMostSections) {
      not_a_library(path, "it has more than " + std::to_string(kMostSections) + " sections");
    }
    const std::uint64_t table = static_cast<std::uint64_t>(dos.nt_headers_offset) +
                                sizeof(std::uint32_t) + sizeof(pe::FileHeader) +
                                nt_.file.optional_header_size;
    for (std::uint16_t i = 0; i < nt_.file.section_count; ++i) {
      pe::SectionHeader section{};
      if (!file.read(table + std::uint64_t{i} * sizeof section, &section)) {
        damaged(path, "its section table reaches past the end of the file");
      }
      if (!within(file.size(), section.raw_offset, section.raw_size)) {
        damaged(path, "a section reaches past the end of the file");
      }
      sections_.push_back(section);
    }
  }

  [[nodiscard]] pe::DataDirectory directory(int entry) const {
    return nt_.optional.directories[entry];
  }

  // The file offset of an address, and how many bytes of its section's
  // file part follow it; false outside every section's file part.
  bool offset_of(std::uint64_t address, std::uint64_t* offset, std::uint64_t* left) const {
    const auto holds = [address](const pe::SectionHeader& section) {
      return address >= section.virtual_address &&
             address - section.virtual_address < section.raw_size;
    };
    const auto section = std::find_if(sections_.begin(), sections_.end(), holds);
    if (section == sections_.end()) {
      return false;
    }
    const std::uint64_t into = address - section->virtual_address;
    *offset = section->raw_offset + into;
    *left = section->raw_size - into;
    return true;
  }

  template <typename T>
  bool read(std::uint64_t address, T* value) const {
    std::uint64_t offset = 0;
    std::uint64_t left = 0;
    return offset_of(address, &offset, &left) && left >= sizeof(T) && file_.read(offset, value);
  }

  // Up to `length` bytes at an address, within its section; the count
  // read.
  std::size_t read_some(std::uint64_t address, char* out, std::size_t length) const {
    std::uint64_t offset = 0;
    std::uint64_t left = 0;
    if (!offset_of(address, &offset, &left)) {
      return 0;
    }
    const std::size_t count = left < length ? static_cast<std::size_t>(left) : length;
    return file_.read(offset, out, count) ? count : 0;
  }

 private:
  const FileReader& file_;
  pe::NtHeaders64 nt_{};
  std::vector<pe::SectionHeader> sections_;
};

void find_routines(const PeLayout& layout, const std::string& path,
                   std::array<bool, kRoutineCount>& found) {
  const pe::DataDirectory directory = layout.directory(pe::kExportDirectory);
  pe::ExportDirectory exports{};
  if (directory.size == 0 || !layout.read(directory.address, &exports)) {
    return;
  }
  if (exports.name_count > kMostTableEntries) {
    not_a_library(path,
                  "its export table has more than " + std::to_string(kMostTableEntries) + " names");
  }
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < exports.name_count && count < kRoutineCount; ++i) {
    std::uint32_t name_address = 0;
    if (!layout.read(exports.names + std::uint64_t{4} * i, &name_address)) {
      return;
    }
    char name[kLongestRoutineName + 1] = {};
    const int index = routine_index(name, layout.read_some(name_address, name, sizeof name));
    if (index >= 0 && !found[static_cast<std::size_t>(index)]) {
      found[static_cast<std::size_t>(index)] = true;
      ++count;
    }
  }
}

// The first entry of a resource directory, or of its entries the one with
// `id`: its OffsetToData, relative to the resource section.
bool resource_entry(const PeLayout& layout, std::uint64_t base, std::uint64_t directory, int id,
                    std::uint32_t* offset_to_data) {
  pe::ResourceDirectory header{};
  if (!layout.read(base + directory, &header)) {
    return false;
  }
  const unsigned entries = header.named_entry_count + header.id_entry_count;
  for (unsigned i = 0; i < entries; ++i) {
    pe::ResourceDirectoryEntry entry{};
    if (!layout.read(base + directory + sizeof header + std::uint64_t{i} * sizeof entry, &entry)) {
      return false;
    }
    if (id < 0 ||
        ((entry.name & pe::kSubdirectory) == 0 && entry.name == static_cast<std::uint32_t>(id))) {
      *offset_to_data = entry.offset_to_data;
      return true;
    }
  }
  return false;
}

// major.minor.patch of the version resource's FILEVERSION: the high and low
// words of its first double word, then the high word of its second.
std::string resource_version(const PeLayout& layout) {
  const pe::DataDirectory directory = layout.directory(pe::kResourceDirectory);
  const std::uint64_t base = directory.address;
  constexpr std::uint32_t kSubdirectory = pe::kSubdirectory;
  std::uint32_t type = 0;
  std::uint32_t name = 0;
  std::uint32_t language = 0;
  pe::ResourceDataEntry data{};
  if (directory.size == 0 || !resource_entry(layout, base, 0, pe::kVersionResource, &type) ||
      (type & kSubdirectory) == 0 ||
      !resource_entry(layout, base, type & ~kSubdirectory, -1, &name) ||
      (name & kSubdirectory) == 0 ||
      !resource_entry(layout, base, name & ~kSubdirectory, -1, &language) ||
      (language & kSubdirectory) != 0 || !layout.read(base + language, &data)) {
    return {};
  }
  // VS_FIXEDFILEINFO follows the key L"VS_VERSION_INFO", on a 32-bit
  // boundary, within the first bytes of the resource.
  constexpr std::uint32_t kSearched = 256;
  for (std::uint32_t at = 0; at < kSearched && at + sizeof(pe::FixedFileInfo) <= data.size;
       at += 4) {
    pe::FixedFileInfo info{};
    if (!layout.read(std::uint64_t{data.address} + at, &info)) {
      break;
    }
    if (info.signature == pe::kFixedFileInfoSignature) {
      return std::to_string(info.file_version_high >> 16U) + "." +
             std::to_string(info.file_version_high & 0xFFFFU) + "." +
             std::to_string(info.file_version_low >> 16U);
    }
  }
  return {};
}

}  // namespace

void check_file_layout(const FileReader& file, const std::string& path) {
  static_cast<void>(PeLayout(file, path));
}

void check_routines(const FileReader& file, const std::string& path) {
  const PeLayout layout(file, path);
  std::array<bool, kRoutineCount> found{};
  find_routines(layout, path, found);
  for (std::size_t i = 0; i < kRoutineCount; ++i) {
    if (!found[i]) {
      not_a_library(path, std::string("it lacks the routine ") + kRoutines[i].name);
    }
  }
}

std::string file_version(const FileReader& file, const std::string& path) {
  return resource_version(PeLayout(file, path));
}

}  // namespace kt38if::host
