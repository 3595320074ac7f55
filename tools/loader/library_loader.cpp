#include "library_loader.h"

#include "dynamic_library.h"
#include "library_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#include <climits>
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

// Where the library is looked for, in order.
std::vector<std::string> default_library_candidates() {
  const std::string program = program_path();
  const std::size_t separator = program.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "." : program.substr(0, separator);
  return {
      joined(folder, KT38IF_LIBRARY_FILE_NAME),
      joined(folder, std::string(KT38IF_INSTALLED_LIBRARY_DIR) + "/" + KT38IF_LIBRARY_FILE_NAME)};
}

}  // namespace

std::string default_library_path() {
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
  throw LoadError("cannot find the library; tried " + tried);
}

}  // namespace kt38if::host
