#include "library_search.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "load_error.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "procfs.h"
#endif

namespace kt38if::host {
namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';

// The program's own file; grows the buffer, as paths may exceed MAX_PATH.
std::string program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) {
      throw LoadError("cannot find the library: the program's own path is unknown (Windows error " +
                      std::to_string(GetLastError()) + ")");
    }
    if (length < size) {
      buffer.resize(length);
      return utf8_from_wide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The environment variable that names the library, as UTF-8; empty if unset.
std::string library_variable() {
  const DWORD size = GetEnvironmentVariableW(L"KT38IF_LIBRARY", nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"KT38IF_LIBRARY", value.data(), size);
  value.resize(length);
  return utf8_from_wide(value);
}
#else
constexpr char kSeparator = '/';

// The program's own file, as the kernel names it.
std::string program_path() {
  const std::string what = "cannot find the library beside the program";
  require_procfs(what);
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) {
      throw LoadError(what + ": its own path, /proc/self/exe, cannot be read (" +
                      std::strerror(errno) + ")");
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return {buffer.data(), static_cast<std::size_t>(length)};
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string library_variable() {
  const char* value = std::getenv("KT38IF_LIBRARY");  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? value : "";
}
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

}  // namespace

std::string beside_program(const std::string& relative) {
  const std::string program = program_path();
  std::size_t separator = program.find_last_of("/\\");
  if (separator == std::string::npos) {
    throw LoadError("cannot find the library: the program's own path " + program +
                    " names no folder");
  }
  std::string folder = program.substr(0, separator);
  // The program's folder is real (the kernel's name for it), so that its
  // leading ".." parts are taken as text, as the kernel would take them.
  std::string rest = relative;
  for (;;) {
    if (rest.rfind("./", 0) == 0) {
      rest.erase(0, 2);
    } else if (rest.rfind("../", 0) == 0 &&
               (separator = folder.find_last_of("/\\")) != std::string::npos) {
      folder.erase(separator == 0 ? 1 : separator);
      rest.erase(0, 3);
    } else {
      break;
    }
  }
  return absolute_path(joined(folder, rest));
}

std::vector<std::string> library_places() {
  std::vector<std::string> places;
  // Its own folder, then the install's library folders (the order the build
  // computes once for both tools: cmake/library_dirs.cmake).
  for (const char* folder : {".", KT38IF_INSTALLED_LIBRARY_DIRS}) {
    const std::string place = beside_program(std::string(folder) + "/" + KT38IF_LIBRARY_FILE_NAME);
    bool known = false;
    for (const std::string& earlier : places) {
      known = known || earlier == place;
    }
    if (!known) {
      places.push_back(place);
    }
  }
  return places;
}

LibraryFile find_library(const std::string& named) {
  if (!named.empty()) {
    return LibraryFile::open(absolute_path(named));
  }
  const std::string variable = library_variable();
  if (!variable.empty()) {
    try {
      return LibraryFile::open(absolute_path(variable));
    } catch (const LoadError& error) {
      throw LoadError(std::string(error.what()) + " (from KT38IF_LIBRARY)");
    }
  }
  const std::vector<std::string> places = library_places();
  std::string tried;
  for (const std::string& place : places) {
    if (std::optional<LibraryFile> file = LibraryFile::open_if_present(place)) {
      return std::move(*file);
    }
    tried += (tried.empty() ? "" : ", ") + place;
  }
  throw LoadError("cannot find the library; tried " + tried +
                  "; name it with --lib PATH or KT38IF_LIBRARY (see LIBRARY SEARCH in "
                  "kt38if-table(1))");
}

}  // namespace kt38if::host
