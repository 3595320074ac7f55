// A library file opened once, checked through that open file and then
// loaded from it (library_loader.h), so that what is checked is what is
// loaded: a file swapped in after the check is never the one loaded.  The
// checks prove what they read: a regular file no larger than
// kLargestLibraryFile, of the program's own kind (a 64-bit ELF file of its
// byte order and machine; a 64-bit PE file of its machine), whose headers
// and the segments or sections they point at lie inside the file.  They do
// not prove the rest of it sound: a complete file with a corrupt relocation
// is the system loader's to judge.  Paths are UTF-8.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_FILE_H
#define KT38IF_TOOLS_LOADER_LIBRARY_FILE_H

#include <cstdint>
#include <optional>
#include <string>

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
  // Opens and checks the file; throws LoadError naming the path and what is
  // wrong (missing, not a regular file, too large, another kind of file,
  // truncated or damaged).
  static LibraryFile open(const std::string& path);
  // The same, but empty when nothing exists at the path (no entry, or a
  // symbolic link to none): a default place that holds nothing.
  static std::optional<LibraryFile> open_if_present(const std::string& path);

  LibraryFile(LibraryFile&& other) noexcept;
  LibraryFile& operator=(LibraryFile&&) = delete;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  ~LibraryFile();

  [[nodiscard]] const std::string& path() const noexcept { return path_; }

  // The descriptor (Linux) or the handle (Windows), as an integer.  On
  // Windows the handle lets others read the file but never write, rename or
  // delete it while it is open.
  [[nodiscard]] std::intptr_t native() const noexcept { return native_; }

  // The version the file carries (its ELF note, owner "kt38if", or its
  // version resource), read without loading the file, after checking that
  // it exports the five routines (on Linux each a defined global function).
  // Bounded in memory and time.  Throws LoadError with "not a kt38if
  // library" when a routine or the version is missing, or the version is
  // anything but 1 to 32 characters of [0-9A-Za-z.+-].
  [[nodiscard]] std::string version() const;

 private:
  LibraryFile(std::string path, std::intptr_t native, std::uint64_t size);

  std::string path_;
  std::intptr_t native_;
  std::uint64_t size_;
};

}  // namespace kt38if::host

#endif
