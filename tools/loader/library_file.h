// A library file opened once and read once into memory, and those bytes
// checked (file_checks.h); the loader loads the same bytes
// (library_loader.h), so that what is checked is what is loaded: a file
// swapped in, rewritten or cut after the read is never what is loaded.  The
// checks prove what they read: a regular file no larger than
// kLargestLibraryFile, of the program's own kind (a 64-bit ELF file of its
// byte order and machine; a 64-bit PE file of its machine), whose headers
// and the segments or sections they point at lie inside the file, and which
// exports every routine.  They do not prove the rest of it sound: a
// complete file with a corrupt relocation is the system loader's to judge.
// Paths are UTF-8.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_FILE_H
#define KT38IF_TOOLS_LOADER_LIBRARY_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt38if::host {

// A path a user names as an absolute path: against the current folder,
// with "." and ".." taken out, as text (nothing is resolved or searched
// for; a bare name is a file in the current folder).
std::string absolute_path(const std::string& path);

#if defined(_WIN32)
// The "\\?\" form of an absolute path, which reaches a file at any length
// (past MAX_PATH, at every length, so no length decides) and is taken as
// written.
std::wstring long_path(const std::string& path);
#endif

class LibraryFile {
 public:
  // Opens, reads and checks the file; throws LoadError naming the path and
  // what is wrong (missing, not a regular file, too large, cut while read,
  // another kind of file, truncated or damaged, not a kt38if library).
  static LibraryFile open(const std::string& path);
  // The same, but empty when nothing exists at the path (no entry, a
  // symbolic link to none, or a path through a file that is not a folder):
  // a default place that holds nothing.
  static std::optional<LibraryFile> open_if_present(const std::string& path);

  LibraryFile(LibraryFile&& other) noexcept;
  LibraryFile& operator=(LibraryFile&&) = delete;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  ~LibraryFile();

  [[nodiscard]] const std::string& path() const noexcept { return path_; }

  // The bytes read and checked: what the loader loads on Linux.
  [[nodiscard]] const std::vector<unsigned char>& bytes() const noexcept { return bytes_; }

#if defined(_WIN32)
  // The handle, as an integer: it lets others read the file but never
  // write, rename or delete it while it is open, so that the file the
  // system loader maps holds the bytes read.
  [[nodiscard]] std::intptr_t native() const noexcept { return native_; }
#endif

  // The version the file carries (its ELF note, owner "kt38if", or its
  // version resource), read from the bytes without loading them.  Throws
  // LoadError with "not a kt38if library" when the version is missing or
  // anything but 1 to 32 characters of [0-9A-Za-z.+-].
  [[nodiscard]] std::string version() const;

 private:
  LibraryFile(std::string path, std::intptr_t native);
  // The file's first `size` bytes into bytes_, checked.
  void read_and_check(std::intptr_t native, std::uint64_t size);

  std::string path_;
  std::intptr_t native_;
  std::vector<unsigned char> bytes_;
};

}  // namespace kt38if::host

#endif
