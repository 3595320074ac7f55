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

namespace kt38if::host {

// Owns a loaded library; unloads it when destroyed.
class Library {
 public:
  // Loads the open file itself (on Linux through /proc/self/fd; on Windows
  // by its path while the open file keeps it from being written, renamed or
  // deleted).  Throws LoadError when it cannot be loaded or lacks an entry
  // point.  The library keeps the file open for as long as it lives: on
  // Linux the system knows a loaded file by the name it was loaded by, so a
  // descriptor closed and reused would load this library again.
  explicit Library(LibraryFile&& file);
  // Exactly the file at `path` (made absolute), opened and checked first,
  // and kept open.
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

  LibraryFile file_;
  std::string path_;
  void* handle_ = nullptr;
  EntryPoints entry_points_{};
};

}  // namespace kt38if::host

#endif
