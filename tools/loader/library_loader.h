// Loads the kt38if library from a checked, open file (library_file.h) and
// resolves its routines (routine_table.h) by their exported names, as a
// host program does.  Used by the table program, the tests and the benchmarks, so that
// all of them exercise the real export table rather than linking the
// routines directly.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_LOADER_H
#define KT38IF_TOOLS_LOADER_LIBRARY_LOADER_H

#include <string>

#include "kt38if.h"
#include "library_file.h"
#include "load_error.h"
#include "routine_table.h"
#if !defined(_WIN32)
#include "sealed_copy.h"
#endif

namespace kt38if::host {

// Owns a loaded library; unloads it when destroyed.
class Library {
 public:
  // Loads the checked bytes of the open file.  On Linux: a sealed private
  // copy of them (sealed_copy.h), through its name in /proc/self/fd, with
  // every function bound at once (RTLD_NOW), so that a library that cannot
  // be bound fails here, never at a later call; then checked to be that
  // copy and not an object the system loader had loaded before under the
  // same name.  On Windows: the final path of the open file, which denies
  // writing, renaming and deleting it, then checked to be that same file
  // (its volume and file ID).  Throws LoadError when it cannot be loaded or
  // lacks an entry point.
  explicit Library(LibraryFile&& file);
  // Exactly the file at `path` (made absolute), opened and checked first.
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  [[nodiscard]] const EntryPoints& entry_points() const noexcept { return entry_points_; }
  // The absolute path of the file loaded.
  [[nodiscard]] const std::string& path() const noexcept { return path_; }

 private:
  void resolve_entry_points();
  void* resolve(const char* name) const;

  std::string path_;
#if defined(_WIN32)
  // Open for as long as the library is loaded.
  LibraryFile file_;
#else
  // The sealed copy, open for as long as the library is loaded: the system
  // loader knows an object by the name it was loaded by, and a descriptor
  // closed and reused would give that name to another file.
  SealedCopy copy_;
#endif
  void* handle_ = nullptr;
  EntryPoints entry_points_{};
};

}  // namespace kt38if::host

#endif
