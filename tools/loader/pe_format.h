// The parts of the PE file format (Microsoft's "PE Format" document)
// that the PE checks read, laid out as the file holds them, so that the
// checks build and are fuzzed on any platform, not only against windows.h.
#ifndef KT38IF_TOOLS_LOADER_PE_FORMAT_H
#define KT38IF_TOOLS_LOADER_PE_FORMAT_H

#include <cstdint>

namespace kt38if::host::pe {

inline constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
inline constexpr std::uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
inline constexpr std::uint16_t kOptional64Magic = 0x20B;   // PE32+
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xAA64;
inline constexpr int kExportDirectory = 0;
inline constexpr int kResourceDirectory = 2;
inline constexpr int kVersionResource = 16;  // RT_VERSION
inline constexpr std::uint32_t kSubdirectory = 0x80000000U;
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDU;

struct DosHeader {
  std::uint16_t magic;
  std::uint8_t unread[58];
  std::int32_t nt_headers_offset;  // e_lfanew
};
static_assert(sizeof(DosHeader) == 64);

struct FileHeader {
  std::uint16_t machine;
  std::uint16_t section_count;
  std::uint32_t time_date_stamp;
  std::uint32_t symbol_table_offset;
  std::uint32_t symbol_count;
  std::uint16_t optional_header_size;
  std::uint16_t characteristics;
};
static_assert(sizeof(FileHeader) == 20);

struct DataDirectory {
  std::uint32_t address;
  std::uint32_t size;
};

// The 64-bit optional header: its magic, then fields the checks do not
// read, then the data directories at offset 112.
struct OptionalHeader64 {
  std::uint16_t magic;
  std::uint8_t unread[110];
  DataDirectory directories[16];
};
static_assert(sizeof(OptionalHeader64) == 240);

struct NtHeaders64 {
  std::uint32_t signature;
  FileHeader file;
  OptionalHeader64 optional;
};
static_assert(sizeof(NtHeaders64) == 264);

struct SectionHeader {
  char name[8];
  std::uint32_t virtual_size;
  std::uint32_t virtual_address;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
  std::uint32_t relocations_offset;
  std::uint32_t line_numbers_offset;
  std::uint16_t relocation_count;
  std::uint16_t line_number_count;
  std::uint32_t characteristics;
};
static_assert(sizeof(SectionHeader) == 40);

struct ExportDirectory {
  std::uint32_t characteristics;
  std::uint32_t time_date_stamp;
  std::uint16_t major_version;
  std::uint16_t minor_version;
  std::uint32_t name;
  std::uint32_t ordinal_base;
  std::uint32_t function_count;
  std::uint32_t name_count;
  std::uint32_t functions;
  std::uint32_t names;
  std::uint32_t name_ordinals;
};
static_assert(sizeof(ExportDirectory) == 40);

struct ResourceDirectory {
  std::uint32_t characteristics;
  std::uint32_t time_date_stamp;
  std::uint16_t major_version;
  std::uint16_t minor_version;
  std::uint16_t named_entry_count;
  std::uint16_t id_entry_count;
};
static_assert(sizeof(ResourceDirectory) == 16);

struct ResourceDirectoryEntry {
  std::uint32_t name;            // an ID, or with kSubdirectory a name's offset
  std::uint32_t offset_to_data;  // with kSubdirectory: a directory's
};
static_assert(sizeof(ResourceDirectoryEntry) == 8);

struct ResourceDataEntry {
  std::uint32_t address;
  std::uint32_t size;
  std::uint32_t code_page;
  std::uint32_t reserved;
};
static_assert(sizeof(ResourceDataEntry) == 16);

// VS_FIXEDFILEINFO: the file version in two double words, major.minor then
// patch.build, each a pair of 16-bit halves.
struct FixedFileInfo {
  std::uint32_t signature;
  std::uint32_t structure_version;
  std::uint32_t file_version_high;
  std::uint32_t file_version_low;
  std::uint32_t rest[9];
};
static_assert(sizeof(FixedFileInfo) == 52);

}  // namespace kt38if::host::pe

#endif
