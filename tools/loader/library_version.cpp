#include "library_version.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dynamic_library.h"
#include "library_loader.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace kt38if::host {
namespace {

#if defined(_WIN32)
std::string file_version(void* handle) {
  const std::wstring path = wide_from_utf8(module_path(handle));
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) {
    return {};
  }
  std::vector<char> data(size);
  void* fixed = nullptr;
  UINT fixed_size = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", &fixed, &fixed_size) ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS));
}
#else
// The version note the library carries in its image: owner "kt38if", type 1.
struct NoteSearch {
  const char* library_name;
  std::string version;
};

int search_notes(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  if (info->dlpi_name == nullptr || std::strcmp(info->dlpi_name, search->library_name) != 0) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) {
      continue;
    }
    // The loader gives the segment as an address: an integer, by definition.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
    const unsigned char* end = note + header.p_memsz;
    const auto aligned = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) fields{};
      std::memcpy(&fields, note, sizeof fields);
      const unsigned char* name = note + sizeof fields;
      const unsigned char* description = name + aligned(fields.n_namesz);
      if (description + fields.n_descsz > end) {
        break;
      }
      if (fields.n_type == 1 && fields.n_namesz == 7 && std::memcmp(name, "kt38if", 7) == 0 &&
          fields.n_descsz > 0) {
        search->version.assign(
            reinterpret_cast<const char*>(description),
            strnlen(reinterpret_cast<const char*>(description), fields.n_descsz));
        return 1;
      }
      note = description + aligned(fields.n_descsz);
    }
  }
  return 1;
}

std::string file_version(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, static_cast<void*>(&map)) != 0 || map == nullptr) {
    return {};
  }
  NoteSearch search{map->l_name, {}};
  dl_iterate_phdr(search_notes, &search);
  return search.version;
}
#endif

}  // namespace

std::string library_version(const std::string& path) {
  void* handle = open_library(path);
  std::string version = file_version(handle);
  close_library(handle);
  return version;
}

}  // namespace kt38if::host
