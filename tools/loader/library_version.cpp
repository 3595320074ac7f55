#include "library_version.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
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
std::string file_version(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, static_cast<void*>(&map)) != 0 || map == nullptr) {
    return {};
  }
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(map->l_name, nullptr),
                                                             &std::free);
  const std::string file = resolved ? resolved.get() : map->l_name;
  // libname.so.1.1.0 -> 1.1.0: digits and dots after the last ".so.".
  const std::size_t suffix = file.rfind(".so.");
  if (suffix == std::string::npos) {
    return {};
  }
  const std::string version = file.substr(suffix + 4);
  const bool numeric = !version.empty() && version.front() != '.' && version.back() != '.' &&
                       version.find_first_not_of("0123456789.") == std::string::npos &&
                       version.find("..") == std::string::npos;
  return numeric ? version : std::string();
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
