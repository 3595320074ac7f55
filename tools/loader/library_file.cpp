/*
 * Turns a path into a library's bytes, held in memory and already checked. open_if_present opens
 * the file, takes its kind and size from the open handle rather than the path, and calls
 * read_and_check, which runs the layout check before the routine check. A caller therefore gets an
 * object only after both have passed, and version() can parse the same bytes later. A missing file
 * is an empty result from open_if_present and a LoadError from open. The object owns the native
 * handle: on Windows it stays open, elsewhere it is closed once the bytes are read.
 */
#include "library_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file_checks.h"
#include "file_limits.h"
#include "file_reader.h"
#include "load_error.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kt38if::host {
namespace {

std::string checked_version(const std::string& path, const std::string& version) {
  if (version.empty()) {
    not_a_library(path, "it carries no version");
  }
  if (version.size() > kLongestVersion) {
    not_a_library(path,
                  "its version is longer than " + std::to_string(kLongestVersion) + " characters");
  }
  // Plain comparisons, unlike isalnum, do not depend on the locale, and a byte of a multi-byte
  // UTF-8 character fails all of them.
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

std::string too_large(const std::string& path) {
  return "cannot load library " + path + ": larger than " +
         std::to_string(kLargestLibraryFile >> 20U) + " MiB, too large for a kt38if library";
}

// No open descriptor is -1, and on Windows it is the value of INVALID_HANDLE_VALUE, so it can mark
// an object with nothing left to close.
constexpr std::intptr_t kClosed = -1;

#if defined(_WIN32)
void close_native(std::intptr_t native) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle travels as an integer.
  CloseHandle(reinterpret_cast<HANDLE>(native));
}
#else
void close_native(std::intptr_t native) { close(static_cast<int>(native)); }
#endif

}  // namespace

#if defined(_WIN32)
// The path must be absolute already, since behind the prefix Windows resolves neither "." nor ".."
// nor forward slashes.
std::wstring long_path(const std::string& path) {
  const std::wstring wide = wide_from_utf8(path);
  // Tested first, because this prefix also begins with the two backslashes of a network path.
  if (wide.rfind(L"\\\\?\\", 0) == 0) {
    return wide;
  }
  if (wide.rfind(L"\\\\", 0) == 0) {
    // The two leading backslashes give way to the longer prefix: \\server\share\a.dll becomes
    // \\?\UNC\server\share\a.dll.
    return L"\\\\?\\UNC\\" + wide.substr(2);
  }
  return L"\\\\?\\" + wide;
}

std::string absolute_path(const std::string& path) {
  const std::wstring wide = wide_from_utf8(path);
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) {
      throw LoadError("cannot load library " + path + ": not a valid path");
    }
    // On success the length leaves out the terminating null, so it is below the buffer size. When
    // the buffer is too small it is the size needed, null included, and the loop asks again with
    // that.
    if (length < buffer.size()) {
      buffer.resize(length);
      return utf8_from_wide(buffer);
    }
    buffer.resize(length);
  }
}

std::optional<LibraryFile> LibraryFile::open_if_present(const std::string& path) {
  // Others may read the file, never write, rename or delete it while it is
  // open; a folder opens too, so that it is named for what it is.
  const HANDLE handle = CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::nullopt;
    }
    throw LoadError("cannot open library " + path + " (Windows error " + std::to_string(error) +
                    ")");
  }
  const auto native = reinterpret_cast<std::intptr_t>(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  // No LibraryFile owns the handle yet, so this branch closes it by hand; once the object below
  // exists, its destructor does, also when read_and_check throws.
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(handle, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileSizeEx(handle, &size) == 0) {
    close_native(native);
    throw LoadError("cannot load library " + path + ": not a regular file");
  }
  LibraryFile file(path, native);
  file.read_and_check(native, static_cast<std::uint64_t>(size.QuadPart));
  return file;
}
#else
std::string absolute_path(const std::string& path) {
  std::string joined = path;
  if (path.empty() || path[0] != '/') {
    std::vector<char> folder(256);
    while (getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE) {
        throw LoadError("cannot load library " + path + ": the current folder is unknown");
      }
      folder.resize(folder.size() * 2);
    }
    joined = std::string(folder.data()) + "/" + path;
  }
  // "." out, as text; ".." stays, for the kernel to follow from the folder
  // a symbolic link leads to, so that the path is the file opened.
  std::string absolute;
  // Splits at slashes and joins the parts kept: "/a//./b/../c/" gives "/a/b/../c". An empty part
  // comes from a double, leading or trailing slash.
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    end = end == std::string::npos ? joined.size() : end;
    const std::string part = joined.substr(start, end - start);
    if (!part.empty() && part != ".") {
      absolute += "/" + part;
    }
    start = end + 1;
  }
  return absolute.empty() ? "/" : absolute;
}

std::optional<LibraryFile> LibraryFile::open_if_present(const std::string& path) {
  // Not blocking: a FIFO opens at once, and is then refused for what it is.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    throw LoadError("cannot open library " + path + ": " + std::strerror(errno));
  }
  // Takes the descriptor before the first check that can throw, so that the destructor closes it
  // on each failure below.
  LibraryFile file(path, descriptor);
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    throw LoadError("cannot load library " + path + ": not a regular file");
  }
  file.read_and_check(descriptor, static_cast<std::uint64_t>(status.st_size));
  // The bytes are all the loader needs: what the file holds from now on
  // never reaches it.
  close_native(std::exchange(file.native_, kClosed));
  return file;
}
#endif

LibraryFile LibraryFile::open(const std::string& path) {
  std::optional<LibraryFile> file = open_if_present(path);
  if (!file) {
    throw LoadError("cannot load library " + path + ": no such file");
  }
  return std::move(*file);
}

LibraryFile::LibraryFile(std::string path, std::intptr_t native)
    : path_(std::move(path)), native_(native) {}

// The source is left with kClosed, so only one of the two objects closes the handle.
LibraryFile::LibraryFile(LibraryFile&& other) noexcept
    : path_(std::move(other.path_)),
      native_(std::exchange(other.native_, kClosed)),
      bytes_(std::move(other.bytes_)) {}

LibraryFile::~LibraryFile() {
  // kClosed stands here after a move or once the file was closed after its read. Closing the old
  // number again could hit another file that has been given it since.
  if (native_ != kClosed) {
    close_native(native_);
  }
}

void LibraryFile::read_and_check(std::intptr_t native, std::uint64_t size) {
  // Has to come before the read, which allocates `size` bytes at once.
  if (size > kLargestLibraryFile) {
    throw LoadError(too_large(path_));
  }
  if (!read_file_bytes(native, size, bytes_)) {
    damaged(path_, "it ends before its size: cut while it is read, or unreadable");
  }
  const FileReader reader(bytes_.data(), bytes_.size());
  check_file_layout(reader, path_);
  check_routines(reader, path_);
}

std::string LibraryFile::version() const {
  const FileReader reader(bytes_.data(), bytes_.size());
  return checked_version(path_, file_version(reader, path_));
}

}  // namespace kt38if::host
