// The checks of a PE library file's bytes (a DLL), through bounded reads.  Built
// for Windows only; elsewhere (clang-tidy over every source) it is empty.
#if defined(_WIN32)
#include <windows.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "file_checks.h"
#include "file_limits.h"
#include "routine_table.h"

namespace kt38if::host {
namespace {

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_ARM64;
#elif defined(__x86_64__) || defined(_M_X64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
#else
#error "the PE machine of this processor is not known"
#endif

// The most sections the system loader accepts in a file; every read
// looks its address up among them.
constexpr WORD kMostSections = 96;

// A PE file's headers and section table, with the sections' file parts
// inside the file.
class PeLayout {
 public:
  PeLayout(const FileReader& file, const std::string& path) : file_(file) {
    IMAGE_DOS_HEADER dos{};
    if (!file.read(0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !file.read(static_cast<std::uint64_t>(dos.e_lfanew), &nt_) ||
        nt_.Signature != IMAGE_NT_SIGNATURE) {
      throw LoadError("cannot load library " + path + ": not a PE file");
    }
    if (nt_.FileHeader.Machine != kMachine ||
        nt_.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      throw LoadError("cannot load library " + path +
                      ": a PE file for another kind of processor (machine type)");
    }
    if (nt_.FileHeader.NumberOfSections > kMostSections) {
      not_a_library(path, "it has more than " + std::to_string(kMostSections) + " sections");
    }
    const std::uint64_t table = static_cast<std::uint64_t>(dos.e_lfanew) + sizeof(DWORD) +
                                sizeof(IMAGE_FILE_HEADER) + nt_.FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt_.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section{};
      if (!file.read(table + std::uint64_t{i} * sizeof section, &section)) {
        damaged(path, "its section table reaches past the end of the file");
      }
      if (!within(file.size(), section.PointerToRawData, section.SizeOfRawData)) {
        damaged(path, "a section reaches past the end of the file");
      }
      sections_.push_back(section);
    }
  }

  [[nodiscard]] IMAGE_DATA_DIRECTORY directory(int entry) const {
    return nt_.OptionalHeader.DataDirectory[entry];
  }

  // The file offset of an address, and how many bytes of its section's
  // file part follow it; false outside every section's file part.
  bool offset_of(std::uint64_t address, std::uint64_t* offset, std::uint64_t* left) const {
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      const std::uint64_t start = section.VirtualAddress;
      if (address >= start && address - start < section.SizeOfRawData) {
        *offset = section.PointerToRawData + (address - start);
        *left = section.SizeOfRawData - (address - start);
        return true;
      }
    }
    return false;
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
  IMAGE_NT_HEADERS64 nt_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

void find_routines(const PeLayout& pe, const std::string& path,
                   std::array<bool, kRoutineCount>& found) {
  const IMAGE_DATA_DIRECTORY directory = pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  IMAGE_EXPORT_DIRECTORY exports{};
  if (directory.Size == 0 || !pe.read(directory.VirtualAddress, &exports)) {
    return;
  }
  if (exports.NumberOfNames > kMostTableEntries) {
    not_a_library(path,
                  "its export table has more than " + std::to_string(kMostTableEntries) + " names");
  }
  std::size_t count = 0;
  for (DWORD i = 0; i < exports.NumberOfNames && count < kRoutineCount; ++i) {
    DWORD name_address = 0;
    if (!pe.read(exports.AddressOfNames + std::uint64_t{4} * i, &name_address)) {
      return;
    }
    char name[kLongestRoutineName + 1] = {};
    const int index = routine_index(name, pe.read_some(name_address, name, sizeof name));
    if (index >= 0 && !found[static_cast<std::size_t>(index)]) {
      found[static_cast<std::size_t>(index)] = true;
      ++count;
    }
  }
}

// The first entry of a resource directory, or of its entries the one with
// `id`: its OffsetToData, relative to the resource section.
bool resource_entry(const PeLayout& pe, std::uint64_t base, std::uint64_t directory, int id,
                    DWORD* offset_to_data) {
  IMAGE_RESOURCE_DIRECTORY header{};
  if (!pe.read(base + directory, &header)) {
    return false;
  }
  const unsigned entries = header.NumberOfNamedEntries + header.NumberOfIdEntries;
  for (unsigned i = 0; i < entries; ++i) {
    IMAGE_RESOURCE_DIRECTORY_ENTRY entry{};
    if (!pe.read(base + directory + sizeof header + std::uint64_t{i} * sizeof entry, &entry)) {
      return false;
    }
    if (id < 0 || ((entry.Name & 0x80000000U) == 0 && entry.Name == static_cast<DWORD>(id))) {
      *offset_to_data = entry.OffsetToData;
      return true;
    }
  }
  return false;
}

// major.minor.patch of the version resource's FILEVERSION: the high and low
// words of its first double word, then the high word of its second.
std::string resource_version(const PeLayout& pe) {
  const IMAGE_DATA_DIRECTORY directory = pe.directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
  const std::uint64_t base = directory.VirtualAddress;
  constexpr int kVersionType = 16;  // RT_VERSION
  constexpr DWORD kSubdirectory = 0x80000000U;
  DWORD type = 0;
  DWORD name = 0;
  DWORD language = 0;
  IMAGE_RESOURCE_DATA_ENTRY data{};
  if (directory.Size == 0 || !resource_entry(pe, base, 0, kVersionType, &type) ||
      (type & kSubdirectory) == 0 || !resource_entry(pe, base, type & ~kSubdirectory, -1, &name) ||
      (name & kSubdirectory) == 0 ||
      !resource_entry(pe, base, name & ~kSubdirectory, -1, &language) ||
      (language & kSubdirectory) != 0 || !pe.read(base + language, &data)) {
    return {};
  }
  // VS_FIXEDFILEINFO follows the key L"VS_VERSION_INFO", on a 32-bit
  // boundary, within the first bytes of the resource.
  constexpr DWORD kSearched = 256;
  for (DWORD at = 0; at < kSearched && at + sizeof(VS_FIXEDFILEINFO) <= data.Size; at += 4) {
    VS_FIXEDFILEINFO info{};
    if (!pe.read(std::uint64_t{data.OffsetToData} + at, &info)) {
      break;
    }
    if (info.dwSignature == 0xFEEF04BDU) {
      return std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
             std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
             std::to_string(HIWORD(info.dwFileVersionLS));
    }
  }
  return {};
}

}  // namespace

void check_file_layout(const FileReader& file, const std::string& path) {
  static_cast<void>(PeLayout(file, path));
}

void check_routines(const FileReader& file, const std::string& path) {
  const PeLayout pe(file, path);
  std::array<bool, kRoutineCount> found{};
  find_routines(pe, path, found);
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

#endif
