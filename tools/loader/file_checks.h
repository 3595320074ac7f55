// The checks of one platform's kind of library file, over its bytes read
// once (file_reader.h): elf_checks.cpp on Linux, pe_checks.cpp on Windows.
// Each check is a function of the bytes alone: it reads nothing else.
#ifndef KT38IF_TOOLS_LOADER_FILE_CHECKS_H
#define KT38IF_TOOLS_LOADER_FILE_CHECKS_H

#include <string>

#include "file_reader.h"
#include "load_error.h"

namespace kt38if::host {

// Throws LoadError unless the file is of the program's own kind and its
// headers, and the parts of the file they point at, lie inside it (on Linux
// also its dynamic section inside a loadable segment).
void check_file_layout(const FileReader& file, const std::string& path);

// After check_file_layout: throws LoadError ("not a kt38if library") unless
// the file exports every routine (on Linux each a defined global
// function).  Run before the file is loaded, so that no other file runs
// code of its own in the program.
void check_routines(const FileReader& file, const std::string& path);

// After check_file_layout: the version the file carries as written, cut
// after kLongestVersion + 1 characters (empty: none).
std::string file_version(const FileReader& file, const std::string& path);

inline constexpr std::size_t kLongestVersion = 32;

[[noreturn]] inline void not_a_library(const std::string& path, const std::string& why) {
  throw LoadError(path + " is not a kt38if library (" + why + ")");
}

[[noreturn]] inline void damaged(const std::string& path, const std::string& why) {
  throw LoadError("cannot load library " + path + ": truncated or damaged (" + why + ")");
}

}  // namespace kt38if::host

#endif
