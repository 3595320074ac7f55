#include "library_loader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "routine_table.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include "procfs.h"
#include "sealed_copy.h"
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

// The longest path Windows takes, in UTF-16 units.
constexpr std::size_t kLongestPath = 32768;

// The file's final path, as the system names the file the handle holds;
// else (Wine gives none past MAX_PATH) the path it was opened by, which
// the checks around the load hold to the same file.
std::wstring final_path(const LibraryFile& file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle travels as an integer.
  const auto handle = reinterpret_cast<HANDLE>(file.native());
  std::wstring buffer(MAX_PATH, L'\0');
  while (buffer.size() <= kLongestPath) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 && GetLastError() != ERROR_MORE_DATA) {
      break;
    }
    if (length != 0 && length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(std::max<std::size_t>(length + 1, buffer.size() * 2));
  }
  return long_path(file.path());
}

// The file a module was mapped from, by the system's name for it.
std::wstring module_path(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
    if (length == 0) {
      return {};
    }
    if (length < size) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Whether `path` names the open file itself: the same volume and file ID.
bool names_file(const std::wstring& path, const LibraryFile& file) {
  if (path.empty()) {
    return false;
  }
  const HANDLE named =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION found{};
  BY_HANDLE_FILE_INFORMATION held{};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle travels as an integer.
  const auto handle = reinterpret_cast<HANDLE>(file.native());
  const bool same = GetFileInformationByHandle(named, &found) != 0 &&
                    GetFileInformationByHandle(handle, &held) != 0 &&
                    found.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                    found.nFileIndexHigh == held.nFileIndexHigh &&
                    found.nFileIndexLow == held.nFileIndexLow;
  CloseHandle(named);
  return same;
}

// How many times the final path is asked for: a system that works it out
// from the path the file was opened by (Wine does) gives another file's
// while a link on that path is changed.
constexpr int kMostFinalPaths = 16;

// The open file by its final path, and what it imports from its own folder
// or System32 only: never the program's folder, the current folder or PATH.
// The open file denies writing and deleting while the library is loaded.
// The final path must name the open file before the load, and the module
// loaded must be that file after it, else it is unloaded and refused.
void* load(const LibraryFile& file) {
  std::wstring path = final_path(file);
  for (int tried = 1; !names_file(path, file); ++tried) {
    if (tried == kMostFinalPaths) {
      throw LoadError("cannot load library " + file.path() + ": its final path names another file");
    }
    path = final_path(file);
  }
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    throw LoadError("cannot load library " + file.path() + ": " +
                    without_insert(system_message(GetLastError())));
  }
  if (!names_file(module_path(module), file)) {
    FreeLibrary(module);
    throw LoadError("cannot load library " + file.path() +
                    ": the system loaded another file than the one checked");
  }
  return reinterpret_cast<void*>(module);
}

void unload(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
// How many names a load tries for the copy: each one the system loader
// already knows for another object costs one.
constexpr int kMostNames = 64;

// The object a handle stands for, from the system loader's own record.
link_map* object_of(void* handle) {
  link_map* object = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, static_cast<void*>(&object)) == 0 ? object : nullptr;
}

// The sealed copy, through its name, with every function bound now.  The
// system loader hands back an object it knows by a name without opening
// the name again, so a name it knows is not used: the copy is tried again
// under another descriptor's name.  A name it did not know must then give
// the copy (its dynamic section in a mapping of the copy); another object
// (an audit library's redirection, another file put at the copy's
// descriptor) is unloaded and refused.  `copy` holds the descriptor the
// copy ends up with.
void* load(SealedCopy& copy, const std::string& path) {
  const std::string cannot_load = "cannot load library " + path + ": ";
  for (int tried = 1;; ++tried) {
    const std::string name = "/proc/self/fd/" + std::to_string(copy.descriptor);
    void* known = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    std::string loaded_as;
    if (known == nullptr) {
      void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* error = dlerror();
        throw LoadError(cannot_load + (error != nullptr ? error : "unknown error"));
      }
      const link_map* object = object_of(handle);
      try {
        if (object != nullptr && maps_copy(copy, object->l_ld, path)) {
          return handle;
        }
      } catch (...) {
        dlclose(handle);
        throw;
      }
      loaded_as = object != nullptr && object->l_name != nullptr ? object->l_name : "";
      dlclose(handle);
    } else {
      dlclose(known);
    }
    if (!holds_copy(copy)) {
      throw LoadError(cannot_load + "the sealed copy's descriptor " +
                      std::to_string(copy.descriptor) +
                      " was replaced by another file while it was loaded");
    }
    if (known == nullptr) {
      std::string message = cannot_load + "the system loader loaded ";
      message += loaded_as;
      message += " for the sealed copy's name ";
      message += name;
      message += ", not the copy (an audit library redirecting it?)";
      throw LoadError(message);
    }
    if (tried == kMostNames) {
      std::string message = cannot_load;
      message += "the system loader gave another object, loaded before under the name ";
      message += name;
      throw LoadError(message);
    }
    const int renamed = fcntl(copy.descriptor, F_DUPFD_CLOEXEC, copy.descriptor + 1);
    if (renamed < 0) {
      throw LoadError(cannot_load + "no other descriptor for the sealed copy (" +
                      std::strerror(errno) + ")");
    }
    close(copy.descriptor);
    copy.descriptor = renamed;
  }
}

void unload(void* handle) { dlclose(handle); }

void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
#endif

}  // namespace

#if defined(_WIN32)
Library::Library(LibraryFile&& file)
    : path_(file.path()), file_(std::move(file)), handle_(load(file_)) {
  resolve_entry_points();
}

Library::~Library() { unload(handle_); }
#else
Library::Library(LibraryFile&& file) : path_(file.path()) {
  const LibraryFile checked = std::move(file);
  require_procfs("cannot load library " + path_);
  copy_ = sealed_copy(checked.bytes(), path_);
  try {
    handle_ = load(copy_, path_);
  } catch (...) {
    close(copy_.descriptor);
    throw;
  }
  resolve_entry_points();
}

Library::~Library() {
  unload(handle_);
  close(copy_.descriptor);
}
#endif

Library::Library(const std::string& path) : Library(LibraryFile::open(absolute_path(path))) {}

void Library::resolve_entry_points() {
  try {
    entry_points_ = resolve_all([this](const char* name) { return resolve(name); });
  } catch (...) {
    unload(handle_);
#if !defined(_WIN32)
    close(copy_.descriptor);
#endif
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
