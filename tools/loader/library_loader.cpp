#include "library_loader.h"

#include <string>
#include <utility>

#include "routine_table.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <dlfcn.h>
#endif

namespace kt38if::host {
namespace {

#if defined(_WIN32)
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

// The file itself, and what it imports from its own folder or System32
// only: never the program's folder, the current folder or PATH.  The open
// file denies writing and deleting until the load is done.
void* load(const LibraryFile& file) {
  HMODULE module = LoadLibraryExW(long_path(file.path()).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    throw LoadError("cannot load library " + file.path() + ": " +
                    without_insert(system_message(GetLastError())));
  }
  return reinterpret_cast<void*>(module);
}

void unload(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
// The open file that was checked, whatever its path names by now.
void* load(const LibraryFile& file) {
  const std::string descriptor_path = "/proc/self/fd/" + std::to_string(file.native());
  void* handle = dlopen(descriptor_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    throw LoadError("cannot load library " + file.path() + ": " +
                    (error != nullptr ? error : "unknown error"));
  }
  return handle;
}

void unload(void* handle) { dlclose(handle); }

void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
#endif

}  // namespace

Library::Library(LibraryFile&& file)
    : file_(std::move(file)), path_(file_.path()), handle_(load(file_)) {
  resolve_entry_points();
}

Library::Library(const std::string& path) : Library(LibraryFile::open(absolute_path(path))) {}

Library::~Library() { unload(handle_); }

void Library::resolve_entry_points() {
  try {
    entry_points_ = resolve_all([this](const char* name) { return resolve(name); });
  } catch (...) {
    unload(handle_);
    throw;
  }
}

void* Library::resolve(const char* name) const {
  void* address = find_symbol(handle_, name);
  if (address == nullptr) {
    throw LoadError("library " + path_ + " lacks entry point " + name);
  }
  return address;
}

}  // namespace kt38if::host
