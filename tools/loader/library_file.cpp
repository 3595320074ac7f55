#include "library_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "library_loader.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace kt38if::host {
namespace {

constexpr const char* kRoutines[] = {"KT38IF_PUMOLWTS", "KT38IF_PUAVMOLW", "KT38IF_PUGENTHM",
                                     "KT38IF_PUGHCAPMCV", "KT38IF_PUGVISC"};
constexpr std::size_t kLongestVersion = 32;

[[noreturn]] void not_a_library(const std::string& path, const std::string& why) {
  throw LoadError(path + " is not a kt38if library (" + why + ")");
}

std::string checked_version(const std::string& path, const std::string& version) {
  if (version.empty() || version.size() > kLongestVersion) {
    not_a_library(path, "its version is empty or too long");
  }
  for (const char character : version) {
    const bool plain = (character >= '0' && character <= '9') ||
                       (character >= 'A' && character <= 'Z') ||
                       (character >= 'a' && character <= 'z') || character == '.' ||
                       character == '+' || character == '-';
    if (!plain) {
      not_a_library(path, "its version holds other characters than [0-9A-Za-z.+-]");
    }
  }
  return version;
}

#if defined(_WIN32)
// A long absolute path (past MAX_PATH) reaches the file only with the "\\?\"
// prefix.
std::wstring file_name(const std::string& path) {
  std::wstring wide = wide_from_utf8(path);
  if (wide.size() >= MAX_PATH && wide.size() > 2 && wide[1] == L':') {
    wide = L"\\\\?\\" + wide;
  }
  return wide;
}

HANDLE open_for_reading(const std::string& path) {
  return CreateFileW(file_name(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_regular_file(const std::string& path) {
  const HANDLE file = open_for_reading(path);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file, &information) != 0 &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  return regular;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
  const HANDLE file = open_for_reading(path);
  if (file == INVALID_HANDLE_VALUE) {
    throw LoadError("cannot read library " + path);
  }
  std::vector<unsigned char> bytes;
  LARGE_INTEGER size{};
  constexpr LONGLONG kLargest = LONGLONG{1} << 30;
  if (GetFileSizeEx(file, &size) != 0 && size.QuadPart > 0 && size.QuadPart < kLargest) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) == 0) {
      got = 0;
    }
    bytes.resize(got);
  }
  CloseHandle(file);
  return bytes;
}

template <typename T>
bool read_at(const std::vector<unsigned char>& bytes, std::uint64_t offset, T* value) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
    return false;
  }
  std::memcpy(value, bytes.data() + offset, sizeof(T));
  return true;
}

// A PE file read as it lies on disk: its sections map addresses to file
// offsets, every read bounded by the file.
class PeFile {
 public:
  PeFile(const std::string& path, std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {
    IMAGE_DOS_HEADER dos{};
    if (!read_at(bytes_, 0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !read_at(bytes_, static_cast<std::uint64_t>(dos.e_lfanew), &nt_) ||
        nt_.Signature != IMAGE_NT_SIGNATURE ||
        nt_.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      not_a_library(path, "not a 64-bit PE file");
    }
    const std::uint64_t sections = static_cast<std::uint64_t>(dos.e_lfanew) + sizeof(DWORD) +
                                   sizeof(IMAGE_FILE_HEADER) + nt_.FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt_.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section{};
      if (!read_at(bytes_, sections + std::uint64_t{i} * sizeof section, &section)) {
        not_a_library(path, "its section table reaches past the end of the file");
      }
      sections_.push_back(section);
    }
  }

  [[nodiscard]] IMAGE_DATA_DIRECTORY directory(int entry) const {
    return nt_.OptionalHeader.DataDirectory[entry];
  }

  // The file offset of an address, or false outside every section's data.
  bool offset_of(std::uint64_t address, std::uint64_t* offset) const {
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      const std::uint64_t start = section.VirtualAddress;
      if (address >= start && address - start < section.SizeOfRawData) {
        *offset = section.PointerToRawData + (address - start);
        return *offset < bytes_.size();
      }
    }
    return false;
  }

  template <typename T>
  bool read(std::uint64_t address, T* value) const {
    std::uint64_t offset = 0;
    return offset_of(address, &offset) && read_at(bytes_, offset, value);
  }

  [[nodiscard]] std::string text(std::uint64_t address) const {
    std::uint64_t offset = 0;
    if (!offset_of(address, &offset)) {
      return {};
    }
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset);
    return {start, strnlen(start, bytes_.size() - offset)};
  }

  [[nodiscard]] const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  IMAGE_NT_HEADERS64 nt_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

std::vector<std::string> exported_names(const PeFile& pe) {
  std::vector<std::string> names;
  const IMAGE_DATA_DIRECTORY directory = pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  IMAGE_EXPORT_DIRECTORY exports{};
  if (directory.Size == 0 || !pe.read(directory.VirtualAddress, &exports)) {
    return names;
  }
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    DWORD name = 0;
    if (!pe.read(exports.AddressOfNames + std::uint64_t{4} * i, &name)) {
      break;
    }
    names.push_back(pe.text(name));
  }
  return names;
}

// The first entry of a resource directory, or of its entries the one with
// `id`: its OffsetToData, relative to the resource section.
bool resource_entry(const PeFile& pe, std::uint64_t base, std::uint64_t directory, int id,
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

std::string resource_version(const PeFile& pe) {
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
  // VS_FIXEDFILEINFO starts with its signature, on a 32-bit boundary.
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= data.Size; at += 4) {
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
#else
bool is_regular_file(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The whole file, read through a descriptor opened without blocking, so that
// a FIFO put in a file's place cannot hang the reader.
std::vector<unsigned char> file_bytes(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    throw LoadError("cannot open library " + path + ": " + std::strerror(errno));
  }
  struct stat status {};
  std::vector<unsigned char> bytes;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    throw LoadError("cannot load library " + path + ": not a regular file");
  }
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
    if (got <= 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  close(descriptor);
  bytes.resize(done);
  return bytes;
}

bool within(std::size_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

template <typename T>
T read_at(const std::vector<unsigned char>& bytes, std::uint64_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

bool is_elf(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= sizeof(Elf64_Ehdr) && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0 &&
         bytes[EI_CLASS] == ELFCLASS64;
}

// The program headers, each inside the file, with every loadable segment's
// file part inside it too; empty when any reaches past the end.
std::vector<Elf64_Phdr> program_headers(const std::vector<unsigned char>& bytes) {
  const auto header = read_at<Elf64_Ehdr>(bytes, 0);
  std::vector<Elf64_Phdr> headers;
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      !within(bytes.size(), header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr))) {
    return headers;
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    const auto segment = read_at<Elf64_Phdr>(bytes, header.e_phoff + i * sizeof(Elf64_Phdr));
    if ((segment.p_type == PT_LOAD || segment.p_type == PT_NOTE) &&
        !within(bytes.size(), segment.p_offset, segment.p_filesz)) {
      return {};
    }
    headers.push_back(segment);
  }
  return headers;
}

std::string note_version(const std::vector<unsigned char>& bytes,
                         const std::vector<Elf64_Phdr>& headers) {
  const auto aligned = [](std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; };
  for (const Elf64_Phdr& segment : headers) {
    if (segment.p_type != PT_NOTE) {
      continue;
    }
    std::uint64_t offset = segment.p_offset;
    const std::uint64_t end = segment.p_offset + segment.p_filesz;
    while (end - offset >= sizeof(Elf64_Nhdr)) {
      const auto note = read_at<Elf64_Nhdr>(bytes, offset);
      const std::uint64_t name = offset + sizeof note;
      const std::uint64_t description = name + aligned(note.n_namesz);
      if (aligned(note.n_namesz) > end - name || note.n_descsz > end - description) {
        break;
      }
      if (note.n_type == 1 && note.n_namesz == 7 && std::memcmp(&bytes[name], "kt38if", 7) == 0) {
        // The string without its terminating NUL.
        const auto* text = reinterpret_cast<const char*>(&bytes[description]);
        return {text, strnlen(text, note.n_descsz)};
      }
      offset = description + aligned(note.n_descsz);
      if (offset > end) {
        break;
      }
    }
  }
  return {};
}

// The defined global names of the dynamic symbol table, through the section
// headers, each inside the file.
std::vector<std::string> exported_names(const std::vector<unsigned char>& bytes) {
  const auto header = read_at<Elf64_Ehdr>(bytes, 0);
  std::vector<std::string> names;
  if (header.e_shentsize != sizeof(Elf64_Shdr) ||
      !within(bytes.size(), header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
    return names;
  }
  const auto section = [&](unsigned i) {
    return read_at<Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(Elf64_Shdr));
  };
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum ||
        symbols.sh_entsize != sizeof(Elf64_Sym) ||
        !within(bytes.size(), symbols.sh_offset, symbols.sh_size)) {
      continue;
    }
    const Elf64_Shdr strings = section(symbols.sh_link);
    if (!within(bytes.size(), strings.sh_offset, strings.sh_size)) {
      continue;
    }
    for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
      const auto symbol = read_at<Elf64_Sym>(bytes, symbols.sh_offset + at);
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) {
        continue;
      }
      const auto* name = reinterpret_cast<const char*>(&bytes[strings.sh_offset + symbol.st_name]);
      names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
    }
  }
  return names;
}
#endif

void check_exports(const std::string& path, const std::vector<std::string>& names) {
  for (const char* routine : kRoutines) {
    bool found = false;
    for (const std::string& name : names) {
      found = found || name == routine;
    }
    if (!found) {
      not_a_library(path, std::string("it lacks the routine ") + routine);
    }
  }
}

}  // namespace

std::string absolute_library_path(const std::string& path) {
#if defined(_WIN32)
  const std::wstring wide = wide_from_utf8(path);
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) {
      throw LoadError("cannot load library " + path + ": not a valid path");
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  return utf8_from_wide(buffer);
#else
  char resolved[PATH_MAX] = {};
  if (realpath(path.c_str(), resolved) == nullptr) {
    throw LoadError("cannot load library " + path + ": " + std::strerror(errno));
  }
  return resolved;
#endif
}

#if !defined(_WIN32)
namespace {

// The bytes of a file the loader can take: a regular file, and if it is an
// ELF file, one whose headers and loadable segments lie inside it.
std::vector<unsigned char> loadable_bytes(const std::string& path) {
  if (!is_regular_file(path)) {
    throw LoadError("cannot load library " + path + ": not a regular file");
  }
  std::vector<unsigned char> bytes = file_bytes(path);
  if (is_elf(bytes) && program_headers(bytes).empty()) {
    throw LoadError("cannot load library " + path +
                    ": truncated or damaged (its headers reach past the end of the file)");
  }
  return bytes;
}

}  // namespace
#endif

void check_library_file(const std::string& path) {
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesW(file_name(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw LoadError("cannot load library " + path + ": no such file");
  }
  if (!is_regular_file(path)) {
    throw LoadError("cannot load library " + path + ": not a regular file");
  }
#else
  static_cast<void>(loadable_bytes(path));
#endif
}

bool is_library_file(const std::string& path) { return is_regular_file(path); }

std::string library_file_version(const std::string& path) {
#if defined(_WIN32)
  check_library_file(path);
  const PeFile pe(path, file_bytes(path));
  check_exports(path, exported_names(pe));
  const std::string version = resource_version(pe);
#else
  // One read of the file serves the checks and the note.
  const std::vector<unsigned char> bytes = loadable_bytes(path);
  if (!is_elf(bytes)) {
    not_a_library(path, "not a 64-bit ELF file");
  }
  check_exports(path, exported_names(bytes));
  const std::string version = note_version(bytes, program_headers(bytes));
#endif
  if (version.empty()) {
    not_a_library(path, "it carries no version");
  }
  return checked_version(path, version);
}

}  // namespace kt38if::host
