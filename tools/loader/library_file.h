// What a library file must be before it is loaded, and what can be read from
// it without loading it: the tools never run a file's code to learn what it
// is, and never hand the loader a file that would crash or hang it.  Paths
// are UTF-8.
#ifndef KT38IF_TOOLS_LOADER_LIBRARY_FILE_H
#define KT38IF_TOOLS_LOADER_LIBRARY_FILE_H

#include <string>

namespace kt38if::host {

// A path a user names: a file, made absolute against the current folder
// (symbolic links resolved on Linux).  A bare name is a file in the current
// folder, like any other relative path: nothing is searched for.  Throws
// LoadError when the file does not exist.
std::string absolute_library_path(const std::string& path);

// Throws LoadError when the file is not a regular file (a folder, a FIFO, a
// device), or, on Linux, is an ELF file whose headers or loadable segments
// reach past its end (a truncated copy, which would crash the loader).
void check_library_file(const std::string& path);

// Whether a default place holds a file that check_library_file accepts.
bool is_library_file(const std::string& path);

// The version the file carries (its ELF note, owner "kt38if", or its
// version resource), read from the file itself within its own headers, after
// checking that it exports the five routines.  Throws LoadError with "not a
// kt38if library" when it lacks a routine or a version, or when the version
// is anything but a short run of [0-9A-Za-z.+-].
std::string library_file_version(const std::string& path);

}  // namespace kt38if::host

#endif
