// Loads the kt38if library by file name and resolves its five routines by
// their exported names, as a host program does.  Used by the table program,
// the tests and the benchmarks, so that all of them exercise the real export
// table rather than linking the routines directly.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_LOADER_H
#define KT38IF_TOOLS_LOADER_LIBRARY_LOADER_H

#include <stdexcept>
#include <string>

#include "kt38if.h"

namespace kt38if::host {

// The message names the file or the missing entry point.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EntryPoints {
  kt38if_pumolwts_fn pumolwts;
  kt38if_puavmolw_fn puavmolw;
  kt38if_mixture_fn pugenthm;
  kt38if_mixture_fn pughcapmcv;
  kt38if_mixture_fn pugvisc;
};

// Owns a loaded library; unloads it when destroyed.
class Library {
 public:
  // Throws LoadError when the file cannot be loaded or lacks an entry point.
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  [[nodiscard]] const EntryPoints& entry_points() const noexcept { return entry_points_; }

 private:
  void* resolve(const char* name) const;

  std::string path_;
  void* handle_ = nullptr;
  EntryPoints entry_points_{};
};

// The library a program takes when none is named, in the order the Python
// package uses: the file named by the environment variable KT38IF_LIBRARY if
// it is set and not empty (and nothing else); the library beside the
// program; where an installation puts it relative to the program; on Windows
// kt38if.dll in an absolute folder of PATH; last the system loader's own
// search by name (libkt38if.so.1, libkt38if.so; kt38if.dll), which loads the
// file once to learn its path.  A folder of the library's name is skipped.
// Returns an absolute path; throws LoadError naming every place tried.
std::string default_library_path();

}  // namespace kt38if::host

#endif
