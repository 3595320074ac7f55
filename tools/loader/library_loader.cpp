#include "library_loader.h"

#include "dynamic_library.h"
#include "library_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace kt38if::host {

#if defined(_WIN32)
namespace {

// The system's own text for an error code, on one line.
std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  const std::string number = "Windows error " + std::to_string(code);
  return message.empty() ? number : utf8_from_wide(message) + " (" + number + ")";
}

// Some system texts name the file as an insert, "%1": the file is named
// before the text, so the insert goes.
std::string without_insert(std::string message) {
  for (std::size_t at = message.find(" for %1"); at != std::string::npos;
       at = message.find(" for %1")) {
    message.erase(at, 7);
  }
  for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1")) {
    message.replace(at, 2, "the file");
  }
  return message;
}

}  // namespace

// The file itself, and what it imports from its own folder or System32
// only: never the program's folder, the current folder or PATH.
void* open_library(const std::string& path) {
  check_library_file(path);
  HMODULE module = LoadLibraryExW(wide_from_utf8(path).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    throw LoadError("cannot load library " + path + ": " +
                    without_insert(system_message(GetLastError())));
  }
  return reinterpret_cast<void*>(module);
}

void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

// Grows the buffer until the whole path fits: paths may exceed MAX_PATH.
std::string module_path(void* module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(), size);
    if (length == 0) {
      return {};
    }
    if (length < size) {
      buffer.resize(length);
      return utf8_from_wide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

std::string program_path() { return module_path(nullptr); }
#else
// A path with a folder in it: dlopen loads exactly that file.
void* open_library(const std::string& path) {
  check_library_file(path);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    throw LoadError("cannot load library " + path + ": " +
                    (error != nullptr ? error : "unknown error"));
  }
  return handle;
}

void close_library(void* handle) { dlclose(handle); }

namespace {

void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }

std::string program_path() {
  char buffer[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}
#endif

// Converts the address of an exported routine to its pointer type.  The
// routines are C functions; object and function pointers share a
// representation on every platform the library is built for.
template <typename Function>
Function as_function(void* address) {
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

}  // namespace

Library::Library(const std::string& path) : path_(path), handle_(open_library(path)) {
  try {
    entry_points_.pumolwts = as_function<kt38if_pumolwts_fn>(resolve("KT38IF_PUMOLWTS"));
    entry_points_.puavmolw = as_function<kt38if_puavmolw_fn>(resolve("KT38IF_PUAVMOLW"));
    entry_points_.pugenthm = as_function<kt38if_mixture_fn>(resolve("KT38IF_PUGENTHM"));
    entry_points_.pughcapmcv = as_function<kt38if_mixture_fn>(resolve("KT38IF_PUGHCAPMCV"));
    entry_points_.pugvisc = as_function<kt38if_mixture_fn>(resolve("KT38IF_PUGVISC"));
  } catch (...) {
    close_library(handle_);
    throw;
  }
}

Library::~Library() { close_library(handle_); }

void* Library::resolve(const char* name) const {
  void* address = find_symbol(handle_, name);
  if (address == nullptr) {
    throw LoadError("library " + path_ + " lacks entry point " + name);
  }
  return address;
}

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Joins with the platform's separator, and writes the relative part with it.
std::string joined(const std::string& folder, std::string relative) {
  for (char& character : relative) {
    if (character == '/' || character == '\\') {
      character = kSeparator;
    }
  }
  return folder + kSeparator + relative;
}

// The environment variable that names the library, as UTF-8; empty if unset.
std::string library_variable() {
#if defined(_WIN32)
  const DWORD size = GetEnvironmentVariableW(L"KT38IF_LIBRARY", nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"KT38IF_LIBRARY", value.data(), size);
  value.resize(length);
  return utf8_from_wide(value);
#else
  const char* value = std::getenv("KT38IF_LIBRARY");  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? value : "";
#endif
}

// The files looked for, in order: beside the program, where an installation
// puts the library relative to it, and on Windows kt38if.dll in the absolute
// folders of PATH (a relative folder would make the current one a search
// place).
std::vector<std::string> default_library_candidates() {
  const std::string program = program_path();
  const std::size_t separator = program.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "." : program.substr(0, separator);
  std::vector<std::string> candidates = {
      joined(folder, KT38IF_LIBRARY_FILE_NAME),
      joined(folder, std::string(KT38IF_INSTALLED_LIBRARY_DIR) + "/" + KT38IF_LIBRARY_FILE_NAME)};
#if defined(_WIN32)
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    const std::wstring entry = path.substr(start, end - start);
    const bool absolute =
        (entry.size() > 2 && entry[1] == L':' && (entry[2] == L'\\' || entry[2] == L'/')) ||
        entry.rfind(L"\\\\", 0) == 0;
    if (absolute) {
      candidates.push_back(joined(utf8_from_wide(entry), KT38IF_LIBRARY_FILE_NAME));
    }
    start = end + 1;
  }
#endif
  return candidates;
}

// The names the system loader is asked for last, as the Python package
// does: the runtime name, and on Linux the development link.
#if defined(_WIN32)
constexpr const char* kSystemNames[] = {KT38IF_LIBRARY_FILE_NAME};
#else
constexpr const char* kSystemNames[] = {KT38IF_LIBRARY_FILE_NAME, "libkt38if.so"};
#endif

// The file the system loader finds for `name` (its own search: the loader's
// cache and LD_LIBRARY_PATH, or on Windows the program's folder and
// System32), or empty with the reason.  It loads the file to learn where it
// lies, then unloads it.
std::string found_by_system_loader(const char* name, std::string* reason) {
#if defined(_WIN32)
  HMODULE module =
      LoadLibraryExW(wide_from_utf8(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) {
    *reason = without_insert(system_message(GetLastError()));
    return {};
  }
  std::string path = module_path(module);
  FreeLibrary(module);
  return path;
#else
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    *reason = error != nullptr ? error : "not found";
    return {};
  }
  link_map* map = nullptr;
  std::string path;
  if (dlinfo(handle, RTLD_DI_LINKMAP, static_cast<void*>(&map)) == 0 && map != nullptr &&
      map->l_name != nullptr) {
    path = map->l_name;
  }
  dlclose(handle);
  return path.empty() ? path : absolute_library_path(path);
#endif
}

}  // namespace

std::string default_library_path() {
  const std::string named = library_variable();
  if (!named.empty()) {
    try {
      return absolute_library_path(named);
    } catch (const LoadError& error) {
      throw LoadError(std::string(error.what()) + " (from KT38IF_LIBRARY)");
    }
  }
  const std::vector<std::string> candidates = default_library_candidates();
  // A folder or a FIFO of that name is no library: the next place is tried.
  for (const std::string& candidate : candidates) {
    if (is_library_file(candidate)) {
      return candidate;
    }
  }
  std::string tried;
  for (const std::string& candidate : candidates) {
    tried += (tried.empty() ? "" : ", ") + candidate;
  }
  for (const char* name : kSystemNames) {
    std::string reason;
    std::string found = found_by_system_loader(name, &reason);
    if (!found.empty()) {
      return found;
    }
    tried += std::string(", ") + name + " (system loader: " + reason + ")";
  }
  throw LoadError("cannot find the library; tried " + tried);
}

}  // namespace kt38if::host
